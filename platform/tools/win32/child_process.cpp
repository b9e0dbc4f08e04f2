// Child processes on Windows: CreateProcess with three anonymous pipes, polled for timed reads.
//
// Each child gets a console of its own, without a window, so that Ctrl-C can be aimed at it alone:
// the system delivers Ctrl-C to every process of a console and never to one process group. To send
// it, this process leaves its own console for the child's, which it cannot rejoin afterwards.
// Terminate has no catchable counterpart for a console program here: it ends the child at once,
// reporting 128 + 15 as a child ended by SIGTERM does on POSIX.
#include "platform/tools/child_process.h"
#include "platform/tools/output_lines.h"

#include "platform/tools/win32/command_line.h"
#include "platform/tools/win32/system_error.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <utility>
#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

// Room for a burst of output, so a child rarely waits for us to read.
constexpr DWORD CHILD_PIPE_BUFFER = 65536;
constexpr int EXIT_CODE_TERMINATED = 128 + 15;

// Children interrupted and not yet let go. The Ctrl-C we send reaches this process too, while it
// is attached to the child's console; it must not end us.
std::atomic<int> g_InterruptsInFlight{0};
// Serialises console switching, and keeps one start's inheritable pipe ends from another's child.
std::mutex g_ProcessMutex;

BOOL WINAPI IgnoreOwnInterrupt(DWORD nEvent) {
    return nEvent == CTRL_C_EVENT && g_InterruptsInFlight.load() > 0;
}

// One open handle, closed when its holder goes.
class CHandle {
public:
    CHandle() = default;
    explicit CHandle(HANDLE hHandle) : m_hHandle(hHandle) {}
    ~CHandle() { Close(); }
    CHandle(CHandle&& other) noexcept : m_hHandle(std::exchange(other.m_hHandle, nullptr)) {}
    CHandle& operator=(CHandle&& other) noexcept {
        if (this != &other) {
            Close();
            m_hHandle = std::exchange(other.m_hHandle, nullptr);
        }
        return *this;
    }

    HANDLE Get() const { return m_hHandle; }
    void Close() {
        if (m_hHandle != nullptr) {
            CloseHandle(m_hHandle);
            m_hHandle = nullptr;
        }
    }

private:
    HANDLE m_hHandle = nullptr;
};

// One pipe whose child end (the read end when bChildReads) is inheritable. ERROR_SUCCESS, or why
// it could not be made.
DWORD CreateChildPipe(bool bChildReads, CHandle* pOurs, CHandle* pChilds) {
    HANDLE hRead = nullptr;
    HANDLE hWrite = nullptr;
    if (!CreatePipe(&hRead, &hWrite, nullptr, CHILD_PIPE_BUFFER)) {
        return GetLastError();
    }
    *pOurs = CHandle(bChildReads ? hWrite : hRead);
    *pChilds = CHandle(bChildReads ? hRead : hWrite);
    if (!SetHandleInformation(pChilds->Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        return GetLastError();
    }
    return ERROR_SUCCESS;
}

// A process start's attribute list naming the only handles the child inherits; deleted when it
// goes.
class CInheritedHandles {
public:
    explicit CInheritedHandles(const HANDLE (&handles)[3]) {
        std::copy(std::begin(handles), std::end(handles), m_Handles);
        SIZE_T nBytes = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &nBytes);
        m_strStore.resize(nBytes);
        auto pList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&m_strStore[0]);
        if (!InitializeProcThreadAttributeList(pList, 1, 0, &nBytes)) {
            m_nError = GetLastError();
            return;
        }
        m_pList = pList;
        if (!UpdateProcThreadAttribute(m_pList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_Handles,
                                       sizeof(m_Handles), nullptr, nullptr)) {
            m_nError = GetLastError();
        }
    }
    ~CInheritedHandles() {
        if (m_pList != nullptr) {
            DeleteProcThreadAttributeList(m_pList);
        }
    }
    CInheritedHandles(const CInheritedHandles&) = delete;
    CInheritedHandles& operator=(const CInheritedHandles&) = delete;

    DWORD Error() const { return m_nError; } // ERROR_SUCCESS, or why the list could not be made
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_pList; }

private:
    HANDLE m_Handles[3] = {};
    std::string m_strStore;
    LPPROC_THREAD_ATTRIBUTE_LIST m_pList = nullptr;
    DWORD m_nError = ERROR_SUCCESS;
};

// Appends what the pipe holds now, without waiting; false once it has ended and is empty.
bool ReadAvailable(HANDLE hPipe, std::string* pInto) {
    DWORD nAvailable = 0;
    if (!PeekNamedPipe(hPipe, nullptr, 0, nullptr, &nAvailable, nullptr)) {
        return false;
    }
    while (nAvailable > 0) {
        char buffer[4096];
        DWORD nRead = 0;
        DWORD nWanted = nAvailable < sizeof(buffer) ? nAvailable : sizeof(buffer);
        if (!ReadFile(hPipe, buffer, nWanted, &nRead, nullptr) || nRead == 0) {
            return false;
        }
        pInto->append(buffer, nRead);
        nAvailable -= nRead;
    }
    return true;
}

} // namespace

struct CChildProcess::Record {
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // A child still running is ended and waited for; the handles close after.
    ~Record() {
        if (m_Process.Get() != nullptr && !HasExited()) {
            TerminateProcess(m_Process.Get(), EXIT_CODE_TERMINATED);
            WaitForSingleObject(m_Process.Get(), INFINITE);
        }
        if (m_bInterrupted) {
            --g_InterruptsInFlight;
        }
    }

    bool HasExited() const { return WaitForSingleObject(m_Process.Get(), 0) == WAIT_OBJECT_0; }

    void SendInterrupt() {
        std::lock_guard<std::mutex> lock(g_ProcessMutex);
        static const bool s_bHandlerInstalled =
            SetConsoleCtrlHandler(&IgnoreOwnInterrupt, TRUE) != FALSE;
        if (!s_bHandlerInstalled) {
            return;
        }
        if (!m_bInterrupted) {
            m_bInterrupted = true;
            ++g_InterruptsInFlight;
        }
        FreeConsole();
        if (AttachConsole(m_nProcessId)) {
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            FreeConsole();
        }
    }

    CHandle m_Process; // none until the child runs
    DWORD m_nProcessId = 0;
    CHandle m_Input;
    CHandle m_Output;
    CHandle m_Errors;
    bool m_bOutputEnded = false;
    bool m_bInterrupted = false;
    std::string m_strPendingOutput;
};

namespace {

// ERROR_SUCCESS with the child started into *pRecord, or why it could not be. Whatever was made on
// the way goes with its holder, whichever step failed.
DWORD Spawn(const std::vector<std::string>& arguments, CChildProcess::Record* pRecord) {
    if (arguments.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    std::string strCommandLine;
    for (const std::string& strArgument : arguments) {
        AppendQuotedArgument(&strCommandLine, strArgument);
    }
    std::string strProgram = arguments[0];
    for (char& c : strProgram) {
        c = c == '/' ? '\\' : c;
    }

    // Held until the child's inheritable ends are closed again, below.
    std::lock_guard<std::mutex> lock(g_ProcessMutex);
    CHandle ours[3];
    CHandle childs[3];
    for (int i = 0; i < 3; ++i) {
        if (DWORD nError = CreateChildPipe(i == 0, &ours[i], &childs[i])) {
            return nError;
        }
    }
    // The child inherits its three pipe ends and nothing else of ours.
    CInheritedHandles inherited({childs[0].Get(), childs[1].Get(), childs[2].Get()});
    if (inherited.Error() != ERROR_SUCCESS) {
        return inherited.Error();
    }

    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childs[0].Get();
    startup.StartupInfo.hStdOutput = childs[1].Get();
    startup.StartupInfo.hStdError = childs[2].Get();
    startup.lpAttributeList = inherited.Get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(strProgram.c_str(), &strCommandLine[0], nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &process)) {
        return GetLastError();
    }
    CloseHandle(process.hThread);
    pRecord->m_Process = CHandle(process.hProcess);
    pRecord->m_nProcessId = process.dwProcessId;
    pRecord->m_Input = std::move(ours[0]);
    pRecord->m_Output = std::move(ours[1]);
    pRecord->m_Errors = std::move(ours[2]);
    return ERROR_SUCCESS;
}

} // namespace

CChildProcess::CChildProcess() = default;
CChildProcess::CChildProcess(std::unique_ptr<Record> pRecord) : m_pRecord(std::move(pRecord)) {}
CChildProcess::~CChildProcess() = default;
CChildProcess::CChildProcess(CChildProcess&& other) noexcept = default;
CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept = default;

CChildProcess StartChildProcess(const std::vector<std::string>& arguments, std::string* pError) {
    // Made before the child, so that nothing can fail between its start and its owner.
    auto pRecord = std::make_unique<CChildProcess::Record>();
    DWORD nError = Spawn(arguments, pRecord.get());
    if (nError != ERROR_SUCCESS) {
        if (pError != nullptr) {
            *pError = SystemErrorText(nError);
        }
        return CChildProcess();
    }
    return CChildProcess(std::move(pRecord));
}

ChildOutputRead CChildProcess::ReadOutputLine(std::string* pLine, int nTimeoutMs) {
    Record& record = *m_pRecord;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        if (TakeOutputLine(&record.m_strPendingOutput, record.m_bOutputEnded, pLine)) {
            return ChildOutputRead::Line;
        }
        if (record.m_bOutputEnded) {
            return ChildOutputRead::Ended;
        }
        size_t nBefore = record.m_strPendingOutput.size();
        if (!ReadAvailable(record.m_Output.Get(), &record.m_strPendingOutput)) {
            record.m_bOutputEnded = true;
            continue;
        }
        if (record.m_strPendingOutput.size() == nBefore) {
            // Anonymous pipes cannot be waited on; poll.
            if (Clock::now() >= deadline) {
                return ChildOutputRead::TimedOut;
            }
            Sleep(1);
        }
    }
}

bool CChildProcess::WriteInput(const std::string& strText) {
    HANDLE hInput = m_pRecord->m_Input.Get();
    size_t nWritten = 0;
    while (hInput != nullptr && nWritten < strText.size()) {
        DWORD nChunk = 0;
        if (!WriteFile(hInput, strText.data() + nWritten,
                       static_cast<DWORD>(strText.size() - nWritten), &nChunk, nullptr)) {
            return false;
        }
        nWritten += nChunk;
    }
    return nWritten == strText.size();
}

void CChildProcess::CloseInput() {
    m_pRecord->m_Input.Close();
}

void CChildProcess::RequestStop(ChildStopRequest eRequest) {
    if (m_pRecord->HasExited()) {
        return;
    }
    if (eRequest == ChildStopRequest::Interrupt) {
        m_pRecord->SendInterrupt();
    } else {
        TerminateProcess(m_pRecord->m_Process.Get(), EXIT_CODE_TERMINATED);
    }
}

bool CChildProcess::WaitForExit(int nTimeoutMs, int* pnExitCode) {
    HANDLE hProcess = m_pRecord->m_Process.Get();
    if (WaitForSingleObject(hProcess, static_cast<DWORD>(nTimeoutMs)) != WAIT_OBJECT_0) {
        return false;
    }
    DWORD nExitCode = 0;
    GetExitCodeProcess(hProcess, &nExitCode);
    *pnExitCode = static_cast<int>(nExitCode);
    return true;
}

std::string CChildProcess::ReadErrors() {
    std::string strErrors;
    // Once the child has exited its end is closed, so this ends at the stream's end.
    Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(m_pRecord->HasExited() ? 1000 : 0);
    while (ReadAvailable(m_pRecord->m_Errors.Get(), &strErrors) && Clock::now() < deadline) {
        Sleep(1);
    }
    return strErrors;
}
