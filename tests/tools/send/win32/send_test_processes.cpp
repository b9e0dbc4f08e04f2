// Process plumbing for the tavrel-send tests on Windows: CreateProcess with files for the streams,
// and a one-instance named pipe whose instance a client of ours already holds.
#include "tests/tools/send/send_test_support.h"

#include "platform/tools/win32/command_line.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <windows.h>

namespace {

// Turns the intptr_t kept in the header back into a HANDLE. The -1 used there for "none" is the
// same value as INVALID_HANDLE_VALUE.
HANDLE ToHandle(intptr_t nHandle) {
    return reinterpret_cast<HANDLE>(nHandle);
}

std::string ReadText(const std::string& strPath) {
    // Binary mode lets the CRLF pairs reach the loop below untranslated.
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    // The tests compare lines, not the platform's line breaks.
    std::string strText;
    for (char c : contents.str()) {
        // Only a '\r' directly followed by '\n' is folded, by overwriting the stored '\r':
        // "a\r\nb" becomes "a\nb", while a lone "\r" is kept.
        if (c == '\n' && !strText.empty() && strText.back() == '\r') {
            strText.back() = '\n';
        } else {
            strText += c;
        }
    }
    return strText;
}

bool WriteBytes(const std::string& strPath, const std::string& strContents) {
    // Binary mode, so the child's standard input gets the test's bytes unchanged. The result is
    // the stream state after the write, false if opening or writing failed.
    std::ofstream file(strPath, std::ios::binary);
    file << strContents;
    return static_cast<bool>(file);
}

bool IsPipeVariable(const char* pszEntry) {
    static const char PREFIX[] = "TAVREL_PIPE=";
    // sizeof counts the terminating nul, hence i + 1. The '=' is part of the prefix, so
    // "TAVREL_PIPE_X=..." is kept. A shorter entry stops at its own nul, which never matches,
    // before anything past it is read.
    for (size_t i = 0; i + 1 < sizeof(PREFIX); ++i) {
        // Windows' variable names ignore case.
        if (std::toupper(static_cast<unsigned char>(pszEntry[i])) != PREFIX[i]) {
            return false;
        }
    }
    return true;
}

// Ours without TAVREL_PIPE, then the additions: "NAME=value\0...\0\0".
std::string EnvironmentBlock(const std::vector<std::string>& additions) {
    std::string strBlock;
    // The block holds nul-terminated entries and ends with an empty one, which the loop condition
    // stops at.
    char* pszStrings = GetEnvironmentStringsA();
    for (const char* pszEntry = pszStrings; pszEntry != nullptr && *pszEntry != '\0';
         pszEntry += std::char_traits<char>::length(pszEntry) + 1) {
        if (!IsPipeVariable(pszEntry)) {
            strBlock.append(pszEntry).push_back('\0');
        }
    }
    FreeEnvironmentStringsA(pszStrings);
    for (const std::string& strEntry : additions) {
        strBlock.append(strEntry).push_back('\0');
    }
    // Each entry already ends in its own nul, so this adds the empty entry that ends the block.
    strBlock.push_back('\0');
    return strBlock;
}

HANDLE OpenInheritable(const std::string& strPath, bool bWrite) {
    // With bInheritHandle TRUE, the child receives these handles because CreateProcessA is called
    // with inheritance on. Write opens create or truncate the file, while the read open needs
    // stdin to exist already.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(strPath.c_str(), bWrite ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                       &inheritable, bWrite ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

CFileBackedChild::~CFileBackedChild() {
    // The child is killed first so that its handles to the stream files can go away before
    // deletion.
    Kill();
    if (m_strDirectory.empty()) {
        return;
    }
    // Wine closes an ended child's handles a moment after it reports the end, and until then the
    // files cannot be deleted. Give it a while; a leftover directory harms nothing but the disk.
    for (const char* pszName : {"stdin", "stdout", "stderr"}) {
        const std::string strPath = m_strDirectory + "\\" + pszName;
        // Only a sharing violation is retried, up to 200 times 10 ms, about 2 s per file. Success
        // or any other error ends the loop at once.
        for (int nTry = 0; nTry < 200 && !DeleteFileA(strPath.c_str()) &&
                           GetLastError() == ERROR_SHARING_VIOLATION;
             ++nTry) {
            Sleep(10);
        }
    }
    // This fails while a file is left in the directory, and that result is ignored.
    RemoveDirectoryA(m_strDirectory.c_str());
}

bool CFileBackedChild::Start(const std::string& strProgram,
                             const std::vector<std::string>& arguments, const std::string& strStdin,
                             const std::vector<std::string>& environment) {
    char szTemp[MAX_PATH + 1];
    DWORD nTempLength = GetTempPathA(sizeof(szTemp), szTemp);
    // GetTempPathA returns the size it needs when the buffer is too small, so a length above
    // MAX_PATH means the path did not fit; 0 means failure.
    if (nTempLength == 0 || nTempLength > MAX_PATH) {
        return false;
    }
    // Not named after the process: Wine soon reuses process ids, and an earlier run may have left
    // its directory behind.
    const std::string strDirectory = std::string(szTemp) + UniquePipeName("streams");
    if (!CreateDirectoryA(strDirectory.c_str(), nullptr)) {
        return false;
    }
    // The directory is stored before the later steps can fail, so the destructor still removes it.
    m_strDirectory = strDirectory;
    const std::string strIn = m_strDirectory + "\\stdin";
    if (!WriteBytes(strIn, strStdin)) {
        return false;
    }
    HANDLE streams[3] = {OpenInheritable(strIn, false),
                         OpenInheritable(m_strDirectory + "\\stdout", true),
                         OpenInheritable(m_strDirectory + "\\stderr", true)};
    // All three opens are tried even if one fails. A failure only skips CreateProcessA, and the
    // loop below still closes the handles that did open.
    bool bStreamsOpen = true;
    for (HANDLE hStream : streams) {
        bStreamsOpen = bStreamsOpen && hStream != INVALID_HANDLE_VALUE;
    }

    std::string strCommandLine;
    // The program is quoted in first as the child's own argument zero.
    AppendQuotedArgument(&strCommandLine, strProgram);
    for (const std::string& strArgument : arguments) {
        AppendQuotedArgument(&strCommandLine, strArgument);
    }
    std::string strPath = strProgram;
    for (char& c : strPath) {
        // Only the application path gets backslashes; the command line keeps the program as given.
        c = c == '/' ? '\\' : c;
    }
    std::string strEnvironment = EnvironmentBlock(environment);

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable command-line buffer, hence &strCommandLine[0]. The
    // environment is the ANSI block built above, since no Unicode flag is passed.
    bool bStarted = bStreamsOpen && CreateProcessA(strPath.c_str(), &strCommandLine[0], nullptr,
                                                   nullptr, TRUE, CREATE_NO_WINDOW,
                                                   &strEnvironment[0], nullptr, &startup, &process);
    // The parent's copies are closed whether or not the child started; a started child holds its
    // own inherited ones.
    for (HANDLE hStream : streams) {
        if (hStream != INVALID_HANDLE_VALUE) {
            CloseHandle(hStream);
        }
    }
    if (!bStarted) {
        return false;
    }
    // Only the process handle is kept; the thread handle is not needed.
    CloseHandle(process.hThread);
    m_nProcess = reinterpret_cast<intptr_t>(process.hProcess);
    return true;
}

bool CFileBackedChild::HasExited() {
    // A child never started, or already seen to end, counts as exited.
    if (m_nProcess == -1 || m_bExited) {
        return true;
    }
    // A zero timeout makes this a poll that never blocks.
    m_bExited = WaitForSingleObject(ToHandle(m_nProcess), 0) == WAIT_OBJECT_0;
    return m_bExited;
}

ProcessResult CFileBackedChild::Wait() {
    ProcessResult result;
    if (m_nProcess == -1) {
        return result;
    }
    // Output is read only after the child has ended, so the files hold everything it wrote.
    WaitForSingleObject(ToHandle(m_nProcess), INFINITE);
    m_bExited = true;
    DWORD nExitCode = 0;
    GetExitCodeProcess(ToHandle(m_nProcess), &nExitCode);
    m_nStatus = static_cast<int>(nExitCode);
    result.m_nExitCode = m_nStatus;
    result.m_strStdout = ReadText(m_strDirectory + "\\stdout");
    result.m_strStderr = ErrorsSoFar();
    return result;
}

std::string CFileBackedChild::ErrorsSoFar() {
    return ReadText(m_strDirectory + "\\stderr");
}

void CFileBackedChild::Kill() {
    if (m_nProcess == -1) {
        return;
    }
    if (!HasExited()) {
        // Exit code 1 marks a killed child. Wait also collects its output. Afterwards the handle
        // is closed and reset to -1, so a later Kill or Wait does nothing.
        TerminateProcess(ToHandle(m_nProcess), 1);
        Wait();
    }
    CloseHandle(ToHandle(m_nProcess));
    m_nProcess = -1;
}

CBusyPipe::~CBusyPipe() {
    if (m_hQueued != -1) {
        CloseHandle(ToHandle(m_hQueued));
    }
    if (m_hServer != -1) {
        CloseHandle(ToHandle(m_hServer));
    }
}

bool CBusyPipe::Hold(const std::string& strPipeName) {
    const std::string strFullName = "\\\\.\\pipe\\" + strPipeName;
    // At most one instance (the 1), inbound, message mode, non-blocking. An input buffer of 1024
    // bytes and no output buffer.
    HANDLE hServer = CreateNamedPipeA(strFullName.c_str(), PIPE_ACCESS_INBOUND,
                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT, 1, 0,
                                      1024, 0, nullptr);
    if (hServer == INVALID_HANDLE_VALUE) {
        return false;
    }
    m_hServer = reinterpret_cast<intptr_t>(hServer);
    // With PIPE_NOWAIT this returns at once, and its result is not used.
    ConnectNamedPipe(hServer, nullptr);
    // The one instance goes to our own client.
    HANDLE hQueued =
        CreateFileA(strFullName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hQueued == INVALID_HANDLE_VALUE) {
        // On failure, m_hServer is already set, so the destructor still closes the server.
        return false;
    }
    m_hQueued = reinterpret_cast<intptr_t>(hQueued);
    // Prove the pipe is busy before the test relies on it.
    HANDLE hProbe =
        CreateFileA(strFullName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hProbe != INVALID_HANDLE_VALUE) {
        CloseHandle(hProbe);
        return false;
    }
    // The probe must fail, and fail as busy; any other error, such as the name not being found,
    // means the pipe is not held as wanted.
    return GetLastError() == ERROR_PIPE_BUSY;
}
