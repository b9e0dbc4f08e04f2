// Child processes on Linux: posix_spawn with three pipes, poll for timed reads.
#include "platform/tools/child_process.h"
#include "platform/tools/output_lines.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One open descriptor, closed when its holder goes.
class CDescriptor {
public:
    CDescriptor() = default;
    explicit CDescriptor(int nDescriptor) : m_nDescriptor(nDescriptor) {}
    ~CDescriptor() { Close(); }
    CDescriptor(CDescriptor&& other) noexcept
        : m_nDescriptor(std::exchange(other.m_nDescriptor, -1)) {}
    CDescriptor& operator=(CDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            m_nDescriptor = std::exchange(other.m_nDescriptor, -1);
        }
        return *this;
    }

    int Get() const { return m_nDescriptor; }
    void Close() {
        if (m_nDescriptor >= 0) {
            close(m_nDescriptor);
            m_nDescriptor = -1;
        }
    }

private:
    int m_nDescriptor = -1;
};

struct Pipe {
    CDescriptor m_Read;
    CDescriptor m_Write;
};

// 0, or why the pipe could not be made.
int OpenPipe(Pipe* pPipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return errno;
    }
    pPipe->m_Read = CDescriptor(ends[0]);
    pPipe->m_Write = CDescriptor(ends[1]);
    return 0;
}

// The child's standard streams, as posix_spawn sets them up; undone when it goes.
class CSpawnActions {
public:
    CSpawnActions(int nInput, int nOutput, int nErrors)
        : m_nError(posix_spawn_file_actions_init(&m_Actions)), m_bMade(m_nError == 0) {
        const int copies[3][2] = {
            {nInput, STDIN_FILENO}, {nOutput, STDOUT_FILENO}, {nErrors, STDERR_FILENO}};
        for (const int* pCopy : copies) {
            if (m_nError == 0) {
                m_nError = posix_spawn_file_actions_adddup2(&m_Actions, pCopy[0], pCopy[1]);
            }
        }
    }
    ~CSpawnActions() {
        if (m_bMade) {
            posix_spawn_file_actions_destroy(&m_Actions);
        }
    }
    CSpawnActions(const CSpawnActions&) = delete;
    CSpawnActions& operator=(const CSpawnActions&) = delete;

    int Error() const { return m_nError; } // 0, or why the set-up failed
    const posix_spawn_file_actions_t* Get() const { return &m_Actions; }

private:
    posix_spawn_file_actions_t m_Actions;
    int m_nError;
    bool m_bMade;
};

// The child starts with default handling of these signals, whatever this process does with
// them; undone when it goes.
class CSpawnAttributes {
public:
    explicit CSpawnAttributes(std::initializer_list<int> defaultSignals)
        : m_nError(posix_spawnattr_init(&m_Attributes)), m_bMade(m_nError == 0) {
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int nSignal : defaultSignals) {
            sigaddset(&defaults, nSignal);
        }
        if (m_nError == 0) {
            m_nError = posix_spawnattr_setsigdefault(&m_Attributes, &defaults);
        }
        if (m_nError == 0) {
            m_nError = posix_spawnattr_setflags(&m_Attributes, POSIX_SPAWN_SETSIGDEF);
        }
    }
    ~CSpawnAttributes() {
        if (m_bMade) {
            posix_spawnattr_destroy(&m_Attributes);
        }
    }
    CSpawnAttributes(const CSpawnAttributes&) = delete;
    CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;

    int Error() const { return m_nError; } // 0, or why the set-up failed
    const posix_spawnattr_t* Get() const { return &m_Attributes; }

private:
    posix_spawnattr_t m_Attributes;
    int m_nError;
    bool m_bMade;
};

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads what is there; false at the end of the stream.
bool ReadAvailable(int nDescriptor, std::string* pInto) {
    char buffer[4096];
    ssize_t nRead;
    do {
        nRead = read(nDescriptor, buffer, sizeof(buffer));
    } while (nRead < 0 && errno == EINTR);
    if (nRead <= 0) {
        return false;
    }
    pInto->append(buffer, static_cast<size_t>(nRead));
    return true;
}

} // namespace

struct CChildProcess::Record {
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // A child still running is killed and reaped; the pipes close after.
    ~Record() {
        if (m_nPid > 0 && !m_bReaped) {
            kill(m_nPid, SIGKILL);
            Reap(0);
        }
    }

    bool Reap(int nFlags) {
        if (m_bReaped) {
            return true;
        }
        int nStatus = 0;
        pid_t nResult;
        do {
            nResult = waitpid(m_nPid, &nStatus, nFlags);
        } while (nResult < 0 && errno == EINTR);
        if (nResult != m_nPid) {
            return false;
        }
        m_bReaped = true;
        m_nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus)
                                         : 128 + (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
        return true;
    }

    pid_t m_nPid = -1; // -1 until the child runs
    CDescriptor m_Input;
    CDescriptor m_Output;
    CDescriptor m_Errors;
    bool m_bReaped = false;
    int m_nExitCode = 0;
    bool m_bOutputEnded = false;
    std::string m_strPendingOutput;
};

namespace {

// 0 with the child started into *pRecord, or why it could not be. Whatever was made on the way
// goes with its holder, whichever step failed.
int Spawn(const std::vector<std::string>& arguments, CChildProcess::Record* pRecord) {
    if (arguments.empty()) {
        return EINVAL;
    }
    Pipe input, output, errors;
    for (Pipe* pPipe : {&input, &output, &errors}) {
        if (int nError = OpenPipe(pPipe)) {
            return nError;
        }
    }

    CSpawnActions actions(input.m_Read.Get(), output.m_Write.Get(), errors.m_Write.Get());
    if (actions.Error() != 0) {
        return actions.Error();
    }
    CSpawnAttributes attributes({SIGPIPE, SIGINT, SIGTERM});
    if (attributes.Error() != 0) {
        return attributes.Error();
    }

    std::vector<char*> argv;
    for (const std::string& strArgument : arguments) {
        argv.push_back(const_cast<char*>(strArgument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t nPid = -1;
    if (int nError =
            posix_spawn(&nPid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ)) {
        return nError;
    }
    // The child's ends close with their holders here; ours go to the record.
    pRecord->m_nPid = nPid;
    pRecord->m_Input = std::move(input.m_Write);
    pRecord->m_Output = std::move(output.m_Read);
    pRecord->m_Errors = std::move(errors.m_Read);
    return 0;
}

} // namespace

CChildProcess::CChildProcess() = default;
CChildProcess::CChildProcess(std::unique_ptr<Record> pRecord) : m_pRecord(std::move(pRecord)) {}
CChildProcess::~CChildProcess() = default;
CChildProcess::CChildProcess(CChildProcess&& other) noexcept = default;
CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept = default;

CChildProcess StartChildProcess(const std::vector<std::string>& arguments, std::string* pError) {
    // A write to a child that has gone must fail with EPIPE, not end this process.
    static const bool s_bPipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)s_bPipeSignalIgnored;

    // Made before the child, so that nothing can fail between its start and its owner.
    auto pRecord = std::make_unique<CChildProcess::Record>();
    int nError = Spawn(arguments, pRecord.get());
    if (nError != 0) {
        if (pError != nullptr) {
            *pError = std::strerror(nError);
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
        pollfd poller{};
        poller.fd = record.m_Output.Get();
        poller.events = POLLIN;
        int nReady = poll(&poller, 1, MillisecondsLeft(deadline));
        if (nReady < 0 && errno == EINTR) {
            continue;
        }
        if (nReady <= 0) {
            return ChildOutputRead::TimedOut;
        }
        if (!ReadAvailable(record.m_Output.Get(), &record.m_strPendingOutput)) {
            record.m_bOutputEnded = true;
        }
    }
}

bool CChildProcess::WriteInput(const std::string& strText) {
    int nInput = m_pRecord->m_Input.Get();
    size_t nWritten = 0;
    while (nInput >= 0 && nWritten < strText.size()) {
        ssize_t nResult = write(nInput, strText.data() + nWritten, strText.size() - nWritten);
        if (nResult < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        nWritten += static_cast<size_t>(nResult);
    }
    return nWritten == strText.size();
}

void CChildProcess::CloseInput() {
    m_pRecord->m_Input.Close();
}

void CChildProcess::RequestStop(ChildStopRequest eRequest) {
    if (!m_pRecord->m_bReaped) {
        kill(m_pRecord->m_nPid, eRequest == ChildStopRequest::Interrupt ? SIGINT : SIGTERM);
    }
}

bool CChildProcess::WaitForExit(int nTimeoutMs, int* pnExitCode) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!m_pRecord->Reap(WNOHANG)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    *pnExitCode = m_pRecord->m_nExitCode;
    return true;
}

std::string CChildProcess::ReadErrors() {
    std::string strErrors;
    pollfd poller{};
    poller.fd = m_pRecord->m_Errors.Get();
    poller.events = POLLIN;
    // Once the child has exited every write end is closed, so this ends at the stream's end.
    while (poll(&poller, 1, m_pRecord->m_bReaped ? 1000 : 0) > 0 &&
           ReadAvailable(m_pRecord->m_Errors.Get(), &strErrors)) {
    }
    return strErrors;
}
