// Process plumbing for the tavrel-send tests on POSIX: posix_spawn with files for the streams,
// and a listener whose queue is full.
#include "tests/tools/send/linux/exec_list.h"
#include "tests/tools/send/send_test_support.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/module/linux/local_socket.h"

// Runs a program as a child whose standard input, output and error are files in a fresh temporary
// directory, and holds a local socket listener whose single queue slot is already taken.
// CFileBackedChild::Start makes the directory, writes the input file and spawns the program.
// HasExited polls without blocking, and Wait reaps the child and reads both output files. They
// share m_bExited and m_nStatus, so a child reaped by one is not waited for again. Kill and the
// destructor reap any child still running before the files are deleted, and CBusyPipe::Hold binds,
// fills and probes a listener whose two sockets its destructor closes.
extern char** environ;

namespace {

// Every caller checks m_nProcess < 0 first, so only the id of a spawned child is narrowed to pid_t
// here.
pid_t ToPid(intptr_t nProcess) {
    return static_cast<pid_t>(nProcess);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& strPath) {
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Returns false when the file could not be created or the write failed, judged by the stream state
// before it closes.
bool WriteFile(const std::string& strPath, const std::string& strContents) {
    std::ofstream file(strPath, std::ios::binary);
    file << strContents;
    return static_cast<bool>(file);
}

// Unlinks only the three stream files Start creates; rmdir then fails quietly if anything else is
// left in the directory.
void RemoveDirectory(const std::string& strDirectory) {
    for (const char* pszName : {"stdin", "stdout", "stderr"}) {
        unlink((strDirectory + "/" + pszName).c_str());
    }
    rmdir(strDirectory.c_str());
}

} // namespace

// Kill reaps any running child first, so nothing is still writing the stream files when they are
// unlinked.
CFileBackedChild::~CFileBackedChild() {
    Kill();
    if (!m_strDirectory.empty()) {
        RemoveDirectory(m_strDirectory);
    }
}

bool CFileBackedChild::Start(const std::string& strProgram,
                             const std::vector<std::string>& arguments, const std::string& strStdin,
                             const std::vector<std::string>& environment) {
    // mkdtemp replaces the six X characters in place, so the template is a writable std::string
    // whose buffer is passed; TMPDIR is used when set, otherwise /tmp.
    const char* pszTemp = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pszTemp != nullptr ? pszTemp : "/tmp") + "/send-XXXXXX";
    if (mkdtemp(&strTemplate[0]) == nullptr) {
        return false;
    }
    // Stored before the input file is written, so the destructor still removes the directory if a
    // later step fails.
    m_strDirectory = strTemplate;
    const std::string strIn = m_strDirectory + "/stdin";
    const std::string strOut = m_strDirectory + "/stdout";
    const std::string strErr = m_strDirectory + "/stderr";
    if (!WriteFile(strIn, strStdin)) {
        return false;
    }

    // The program path becomes argv[0], followed by the caller's arguments; the string stores are
    // locals that outlive the posix_spawn call using argv and envp.
    std::vector<std::string> argumentStore{strProgram};
    argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ExecList(argumentStore);

    std::vector<std::string> environmentStore;
    // The parent's own TAVREL_PIPE is left out so it cannot choose the test's pipe, and the
    // caller's entries are appended after it so a test can set one explicitly; 12 is the length of
    // the prefix "TAVREL_PIPE=".
    for (char** ppszEntry = environ; *ppszEntry != nullptr; ++ppszEntry) {
        if (std::strncmp(*ppszEntry, "TAVREL_PIPE=", 12) != 0) {
            environmentStore.emplace_back(*ppszEntry);
        }
    }
    environmentStore.insert(environmentStore.end(), environment.begin(), environment.end());
    std::vector<char*> envp = ExecList(environmentStore);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input is opened read-only from the file written above, while output and error are created or
    // truncated with owner-only permission, so each run starts from empty files.
    posix_spawn_file_actions_addopen(&actions, 0, strIn.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t nPid = -1;
    // posix_spawn reports failure through its return value, not errno; the file actions are
    // destroyed in both cases.
    int nError =
        posix_spawn(&nPid, strProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0) {
        return false;
    }
    m_nProcess = nPid;
    return true;
}

// Polls with WNOHANG and retries on EINTR. A result of 0 means the child is still running; its own
// pid means it was reaped and m_nStatus holds the status. A negative result is also taken as
// exited so callers stop waiting, and once true the answer is cached and waitpid is not called
// again.
bool CFileBackedChild::HasExited() {
    if (m_nProcess < 0 || m_bExited) {
        return true;
    }
    pid_t nResult;
    do {
        nResult = waitpid(ToPid(m_nProcess), &m_nStatus, WNOHANG);
    } while (nResult < 0 && errno == EINTR);
    m_bExited = nResult == ToPid(m_nProcess) || nResult < 0;
    return m_bExited;
}

// Blocks until the child ends unless HasExited has already reaped it. m_nExitCode is set only for
// a normal exit, so a child killed by a signal keeps the ProcessResult default.
ProcessResult CFileBackedChild::Wait() {
    ProcessResult result;
    if (m_nProcess < 0) {
        return result;
    }
    if (!m_bExited) {
        // Repeats only on EINTR; any other error ends the loop, and the child is marked exited
        // either way.
        while (waitpid(ToPid(m_nProcess), &m_nStatus, 0) < 0 && errno == EINTR) {
        }
        m_bExited = true;
    }
    if (WIFEXITED(m_nStatus)) {
        result.m_nExitCode = WEXITSTATUS(m_nStatus);
    }
    result.m_strStdout = ReadFile(m_strDirectory + "/stdout");
    result.m_strStderr = ErrorsSoFar();
    return result;
}

// Reads what the child has written to standard error so far, so a test can poll it while the child
// runs.
std::string CFileBackedChild::ErrorsSoFar() {
    return ReadFile(m_strDirectory + "/stderr");
}

// SIGKILL cannot be caught, so the Wait that follows returns, and it reaps the child so no zombie
// is left.
void CFileBackedChild::Kill() {
    if (m_nProcess >= 0 && !HasExited()) {
        kill(ToPid(m_nProcess), SIGKILL);
        Wait();
    }
}

CBusyPipe::~CBusyPipe() {
    if (m_hQueued >= 0) {
        close(static_cast<int>(m_hQueued));
    }
    if (m_hServer >= 0) {
        close(static_cast<int>(m_hServer));
    }
}

// Listens with a backlog of 0, then connects a non-blocking socket that takes the queue slot and
// is never accepted. Returns true only when a second non-blocking connect fails with EAGAIN, the
// way a full queue shows on a Unix seqpacket socket.
bool CBusyPipe::Hold(const std::string& strPipeName) {
    sockaddr_un address{};
    socklen_t nLength = 0;
    if (!MakeAbstractAddress(strPipeName.c_str(), &address, &nLength)) {
        return false;
    }
    const sockaddr* pAddress = reinterpret_cast<const sockaddr*>(&address);
    int nListener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // Stored before the checks so the destructor closes it even when bind or listen fails.
    m_hServer = nListener;
    // A backlog of 0 admits exactly one queued connection; ours takes it.
    if (nListener < 0 || bind(nListener, pAddress, nLength) != 0 || listen(nListener, 0) != 0) {
        return false;
    }
    int nQueued = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Likewise kept before the connect check so the destructor closes it whatever happens next.
    m_hQueued = nQueued;
    if (nQueued < 0 || connect(nQueued, pAddress, nLength) != 0) {
        return false;
    }
    // Prove the queue is full before the test relies on it.
    int nProbe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // errno is read only when connect failed; a probe that connects means the queue still had
    // room, and Hold returns false.
    bool bFull = connect(nProbe, pAddress, nLength) != 0 && errno == EAGAIN;
    close(nProbe);
    return bFull;
}
