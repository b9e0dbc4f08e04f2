// The built tavrel-send at a terminal: a pseudo-terminal plays the person, typing at the prompt,
// and a server made with the module's pipe code shows what arrived and when. Each session's home
// folder is a temporary one, so no test reads or writes a real user's history.
#include "tests/tools/send/linux/exec_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/module/command_pipe.h"
#include "tests/tools/send/send_test_support.h"

extern char** environ;

namespace {

using Strings = std::vector<std::string>;

// Keys as a terminal of the xterm kind sends them.
const char UP[] = "\x1b[A";
const char DOWN[] = "\x1b[B";
const char RIGHT[] = "\x1b[C";
const char LEFT[] = "\x1b[D";
const char HOME[] = "\x1b[H";
const char END[] = "\x1b[F";
const char DELETE[] = "\x1b[3~";
const char BACKSPACE[] = "\x7f";
const char CTRL_A[] = "\x01";
const char CTRL_D[] = "\x04";
const char CTRL_E[] = "\x05";
const char CTRL_R[] = "\x12";
const char CTRL_U[] = "\x15";
const char CTRL_W[] = "\x17";
const char CTRL_Z[] = "\x1a";
const char HISTORY_OFF[] = "history is not saved";

// Runs "$@" as a job, says whether the terminal was given back as it was found while the job was
// stopped, and continues it.
const char JOB_CONTROL_SCRIPT[] =
    "set -m; found=$(stty -g); \"$@\"; status=$?; "
    "if [ \"$(stty -g)\" = \"$found\" ]; then echo 'terminal as found while stopped'; fi; "
    "fg >/dev/null 2>&1 || exit $status";

// tavrel-send in a session of its own whose controlling terminal is a pseudo-terminal, so that
// what is written to the master side arrives as typing, Ctrl-C included.
class CTerminalClient {
public:
    CTerminalClient(const CTerminalClient&) = delete;
    CTerminalClient& operator=(const CTerminalClient&) = delete;
    CTerminalClient() = default;
    ~CTerminalClient() {
        if (m_nPid > 0 && !m_bExited) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
        if (m_nMaster >= 0) {
            close(m_nMaster);
        }
    }

    // environment: "NAME=value" sets a variable, a bare "NAME" removes it; the rest is ours. With
    // bJobControl, a shell runs the client as a job of its own, as at a prompt, so Ctrl-Z stops it;
    // once stopped, the shell says whether the terminal is as it was before, and continues it.
    testing::AssertionResult Start(const Strings& arguments, const Strings& environment,
                                   bool bJobControl = false) {
        m_nMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_nMaster < 0 || grantpt(m_nMaster) != 0 || unlockpt(m_nMaster) != 0) {
            return testing::AssertionFailure() << "no pseudo-terminal: " << std::strerror(errno);
        }
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        ioctl(m_nMaster, TIOCSWINSZ, &size);
        std::string strTerminal = ptsname(m_nMaster);
        Strings all{TAVREL_SEND_PATH};
        if (bJobControl) {
            all = {"/bin/sh", "-c", JOB_CONTROL_SCRIPT, "sh", TAVREL_SEND_PATH};
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = ExecList(all);
        Strings variables = Environment(environment);
        std::vector<char*> envp = ExecList(variables);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened after the new session starts, the terminal becomes the controlling one.
        posix_spawn_file_actions_addopen(&actions, 0, strTerminal.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
        int nError = posix_spawn(&m_nPid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (nError != 0) {
            return testing::AssertionFailure() << "cannot start tavrel-send: " << nError;
        }
        return testing::AssertionSuccess();
    }

    void Type(const std::string& strKeys) {
        ASSERT_EQ(write(m_nMaster, strKeys.data(), strKeys.size()),
                  static_cast<ssize_t>(strKeys.size()));
    }

    // Waits until strText appears on the terminal after what earlier calls saw.
    testing::AssertionResult See(const std::string& strText) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            size_t nFound = m_strScreen.find(strText, m_nSeen);
            if (nFound != std::string::npos) {
                m_nSeen = nFound + strText.size();
                return testing::AssertionSuccess();
            }
            pollfd poller{m_nMaster, POLLIN, 0};
            if (std::chrono::steady_clock::now() > giveUp || poll(&poller, 1, 100) < 0 ||
                (poller.revents != 0 && !ReadScreen())) {
                return testing::AssertionFailure()
                       << "never saw \"" << strText
                       << "\"; the terminal shows: " << m_strScreen.substr(m_nSeen);
            }
        }
    }

    // Waits for the client to end, which closes the terminal; one that has not ended after 30 s
    // is killed and reports -1.
    int ExitCode() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            pollfd poller{m_nMaster, POLLIN, 0};
            if (poll(&poller, 1, 100) > 0 && !ReadScreen()) {
                break;
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the client did not end; the terminal shows: "
                              << m_strScreen.substr(m_nSeen);
                kill(m_nPid, SIGKILL);
                break;
            }
        }
        int nStatus = 0;
        while (waitpid(m_nPid, &nStatus, 0) < 0 && errno == EINTR) {
        }
        m_bExited = true;
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }

    // Everything shown so far; once the client has exited, everything it showed.
    const std::string& Screen() {
        pollfd poller{m_nMaster, POLLIN, 0};
        while (poll(&poller, 1, 0) > 0 && poller.revents != 0 && ReadScreen()) {
        }
        return m_strScreen;
    }

private:
    static Strings Environment(const Strings& changes) {
        Strings variables;
        for (char** ppszEntry = environ; *ppszEntry != nullptr; ++ppszEntry) {
            std::string strEntry = *ppszEntry;
            std::string strName = strEntry.substr(0, strEntry.find('='));
            bool bChanged = strName == "TAVREL_PIPE";
            for (const std::string& strChange : changes) {
                bChanged = bChanged || strChange.substr(0, strChange.find('=')) == strName;
            }
            if (!bChanged) {
                variables.push_back(strEntry);
            }
        }
        for (const std::string& strChange : changes) {
            if (strChange.find('=') != std::string::npos) {
                variables.push_back(strChange);
            }
        }
        return variables;
    }

    bool ReadScreen() {
        char buffer[4096];
        ssize_t nRead = read(m_nMaster, buffer, sizeof(buffer));
        if (nRead <= 0) {
            return false; // the client has gone and closed the terminal
        }
        m_strScreen.append(buffer, static_cast<size_t>(nRead));
        return true;
    }

    int m_nMaster = -1;
    pid_t m_nPid = -1;
    bool m_bExited = false;
    std::string m_strScreen;
    size_t m_nSeen = 0;
};

std::string ReadWholeFile(const std::string& strPath) {
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void WriteWholeFile(const std::string& strPath, const std::string& strContents) {
    std::filesystem::create_directories(std::filesystem::path(strPath).parent_path());
    std::ofstream file(strPath, std::ios::binary);
    file << strContents;
    ASSERT_TRUE(file.flush()) << strPath;
}

unsigned int PermissionsOf(const std::string& strPath) {
    struct stat status {};
    return stat(strPath.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0xffffffffu;
}

std::string Keys(std::initializer_list<const char*> keys) {
    std::string strKeys;
    for (const char* pszKey : keys) {
        strKeys += pszKey;
    }
    return strKeys;
}

size_t CountOf(const std::string& strText, const std::string& strPart) {
    size_t nCount = 0;
    for (size_t nAt = strText.find(strPart); nAt != std::string::npos;
         nAt = strText.find(strPart, nAt + 1)) {
        ++nCount;
    }
    return nCount;
}

class SendInteractiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strPipe = UniquePipeName("interactive");
        m_hServer = CreateCommandPipe(("\\\\.\\pipe\\" + m_strPipe).c_str());
        ASSERT_NE(m_hServer, INVALID_COMMAND_PIPE_HANDLE);
        const char* pszTemp = std::getenv("TMPDIR");
        std::string strTemplate =
            std::string(pszTemp != nullptr ? pszTemp : "/tmp") + "/send-home-XXXXXX";
        ASSERT_NE(mkdtemp(&strTemplate[0]), nullptr);
        m_strHome = strTemplate;
    }
    void TearDown() override {
        if (m_hServer != INVALID_COMMAND_PIPE_HANDLE) {
            CloseCommandPipe(m_hServer);
        }
        std::error_code error;
        std::filesystem::remove_all(m_strHome, error);
    }

    // The session's own environment: its home, a known terminal, UTF-8; changes come last.
    Strings Environment(const Strings& changes) const {
        Strings environment{"HOME=" + m_strHome, "XDG_STATE_HOME", "TERM=xterm",
                            "LANG=C.UTF-8",      "LC_ALL",         "LC_CTYPE"};
        for (const std::string& strChange : changes) {
            std::string strName = strChange.substr(0, strChange.find('='));
            environment.erase(std::remove_if(environment.begin(), environment.end(),
                                             [&strName](const std::string& strOld) {
                                                 return strOld.substr(0, strOld.find('=')) ==
                                                        strName;
                                             }),
                              environment.end());
            environment.push_back(strChange);
        }
        return environment;
    }

    // Starts a console session, after the one before if any, and waits for its first prompt.
    void StartSession(const Strings& options = {}, const Strings& environment = {},
                      bool bJobControl = false) {
        Strings arguments{"--pipe", m_strPipe, "--timeout", "30"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_pClient = std::make_unique<CTerminalClient>();
        ASSERT_TRUE(m_pClient->Start(arguments, Environment(environment), bJobControl));
        ASSERT_TRUE(m_pClient->See("goes to pipe " + m_strPipe));
        ASSERT_TRUE(m_pClient->See("> "));
    }

    std::string HistoryFolder() const { return m_strHome + "/.local/state/tavrel"; }
    std::string HistoryFile() const { return HistoryFolder() + "/history"; }

    // Types keys and Enter, and waits for strLine to be relayed, and for the next prompt.
    void Enter(const std::string& strKeys, const std::string& strLine) {
        m_pClient->Type(strKeys + "\r");
        EXPECT_EQ(ServeUntilClientLeaves(m_hServer), Strings{strLine});
        EXPECT_TRUE(m_pClient->See("\n> "));
    }
    void Enter(const std::string& strLine) { Enter(strLine, strLine); }

    // Ctrl-D on an empty line ends the session, with nothing left unsent.
    void Leave(int nExpectedExitCode = 0) {
        m_pClient->Type(CTRL_D);
        EXPECT_EQ(m_pClient->ExitCode(), nExpectedExitCode);
        char buffer[64];
        uint32_t nRead = 0;
        EXPECT_EQ(ReadCommandPipe(m_hServer, buffer, sizeof(buffer), &nRead),
                  CommandPipeRead::NoData);
    }

    std::string m_strPipe;
    CommandPipeHandle m_hServer = INVALID_COMMAND_PIPE_HANDLE;
    std::string m_strHome;
    std::unique_ptr<CTerminalClient> m_pClient = std::make_unique<CTerminalClient>();
};

TEST_F(SendInteractiveTest, SessionSendsEachLineAsEnteredAndAsksBeforeStopping) {
    StartSession();
    // Each line reaches the server while the session waits for the next one.
    Enter("echo hi");
    Enter("status");

    m_pClient->Type(std::string(1100, 'x') + "\r");
    EXPECT_TRUE(m_pClient->See("is 1100 bytes long, more than 1022; not sent"));
    EXPECT_TRUE(m_pClient->See("\n> "));

    // Declined: nothing goes, so the next line is the first the server gets.
    m_pClient->Type("quit\r");
    EXPECT_TRUE(m_pClient->See("stop the server? [y/N] "));
    m_pClient->Type("n\r");
    EXPECT_TRUE(m_pClient->See("\n> "));
    Enter("say still here");

    m_pClient->Type("Exit\r");
    EXPECT_TRUE(m_pClient->See("stop the server? [y/N] "));
    m_pClient->Type("y\r");
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), Strings{"Exit"});
    EXPECT_TRUE(m_pClient->See("\n> "));

    // The refused line is the last failure.
    Leave(65);
}

struct LeaveCase {
    const char* m_pszName;
    const char* m_pszStopLine; // typed first, to leave at the question it raises; may be null
    const char* m_pszKey;
};

const LeaveCase g_LeaveCases[] = {
    {"CtrlD", nullptr, "\x04"},
    {"CtrlC", nullptr, "\x03"},
    {"CtrlCWhileAsked", "quit", "\x03"},
    {"CtrlDWhileAsked", "exit", "\x04"},
    {"CtrlCInTheMiddleOfALine", "", "say unfinished\x03"},
};

class SendInteractiveLeaveTest : public SendInteractiveTest,
                                 public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(SendInteractiveLeaveTest, LeavesWithoutSending) {
    StartSession();
    Enter("status");
    if (GetParam().m_pszStopLine != nullptr && GetParam().m_pszStopLine[0] != '\0') {
        m_pClient->Type(std::string(GetParam().m_pszStopLine) + "\r");
        EXPECT_TRUE(m_pClient->See("stop the server? [y/N] "));
    }
    m_pClient->Type(GetParam().m_pszKey);
    EXPECT_EQ(m_pClient->ExitCode(), 0);
    // Nothing half done goes out: no further client ever came.
    char buffer[64];
    uint32_t nRead = 0;
    EXPECT_EQ(ReadCommandPipe(m_hServer, buffer, sizeof(buffer), &nRead), CommandPipeRead::NoData);
}

INSTANTIATE_TEST_SUITE_P(SendInteractive, SendInteractiveLeaveTest,
                         ::testing::ValuesIn(g_LeaveCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// --- editing --------------------------------------------------------------------------------

const char EARLIER_SESSIONS[] = "status\nchangelevel map1\nkick bob\n";

struct EditCase {
    const char* m_pszName;
    std::string m_strKeys; // typed before Enter
    std::string m_strSent; // what the server gets: the edited text and nothing else
};

const EditCase g_EditCases[] = {
    {"UpRecallsTheLatestLine", UP, "kick bob"},
    {"UpGoesFurtherBackAndDownReturns", Keys({UP, UP, UP, DOWN}), "changelevel map1"},
    {"UpInApplicationCursorMode", "\x1bOA", "kick bob"},
    {"LeftThenTypingInserts", Keys({"sy hi", LEFT, LEFT, LEFT, LEFT, "a"}), "say hi"},
    {"RightMovesOn", Keys({"sy", CTRL_A, RIGHT, "a"}), "say"},
    {"HomeAndEnd", Keys({"ay hi", HOME, "s", END, "!"}), "say hi!"},
    {"CtrlAAndCtrlE", Keys({"ay hi", CTRL_A, "s", CTRL_E, "!"}), "say hi!"},
    {"BackspaceDeletesBefore", Keys({"sayy", BACKSPACE}), "say"},
    {"DeleteDeletesUnder", Keys({"xsay", CTRL_A, DELETE}), "say"},
    {"CtrlUDeletesToTheStart", Keys({"junk", CTRL_U, "status"}), "status"},
    {"CtrlWDeletesAWord", Keys({"say hello world", CTRL_W, "there"}), "say hello there"},
    {"CtrlRSearchesBack", Keys({CTRL_R, "chan"}), "changelevel map1"},
    {"RecalledLineEdited", Keys({UP, BACKSPACE, BACKSPACE, BACKSPACE, "joe"}), "kick joe"},
};

class SendInteractiveEditTest : public SendInteractiveTest,
                                public ::testing::WithParamInterface<EditCase> {};

TEST_P(SendInteractiveEditTest, ServerGetsTheEditedLine) {
    WriteWholeFile(HistoryFile(), EARLIER_SESSIONS);
    StartSession();
    Enter(GetParam().m_strKeys, GetParam().m_strSent);
    Leave();
    std::string strHistory = ReadWholeFile(HistoryFile());
    EXPECT_EQ(strHistory.substr(strHistory.rfind('\n', strHistory.size() - 2) + 1),
              GetParam().m_strSent + "\n");
}

INSTANTIATE_TEST_SUITE_P(SendInteractive, SendInteractiveEditTest, ::testing::ValuesIn(g_EditCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// Keys typed while a line waits for the server are neither shown nor taken by the terminal's own
// line mode: they wait for the next prompt, a Ctrl-D among them too.
TEST_F(SendInteractiveTest, KeysTypedAheadWaitForThePrompt) {
    CloseCommandPipe(m_hServer);
    m_hServer = INVALID_COMMAND_PIPE_HANDLE;
    StartSession({"--verbose"});
    m_pClient->Type("status\r");
    EXPECT_TRUE(m_pClient->See("yet; waiting up to"));
    m_pClient->Type(Keys({UP, "\r", CTRL_D}));
    m_hServer = CreateCommandPipe(("\\\\.\\pipe\\" + m_strPipe).c_str());
    ASSERT_NE(m_hServer, INVALID_COMMAND_PIPE_HANDLE);
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), Strings{"status"});
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), Strings{"status"});
    EXPECT_EQ(m_pClient->ExitCode(), 0);
    EXPECT_EQ(m_pClient->Screen().find("^["), std::string::npos) << m_pClient->Screen();
}

// Ctrl-Z at a shell's prompt: while the client is stopped the terminal is as the shell gave it;
// after fg the line typed so far is drawn again, and editing goes on.
TEST_F(SendInteractiveTest, CtrlZStopsAndFgGoesOnEditing) {
    StartSession({}, {}, true);
    m_pClient->Type("sy");
    EXPECT_TRUE(m_pClient->See("sy"));
    m_pClient->Type(CTRL_Z);
    EXPECT_TRUE(m_pClient->See("terminal as found while stopped"));
    EXPECT_TRUE(m_pClient->See("> sy"));
    Enter(Keys({LEFT, "a"}), "say");
    Leave();
}

// Bytes above 127 are text in any locale, typed and recalled: in a single-byte one they would
// otherwise act as Meta keys.
class SendInteractiveCharactersTest : public SendInteractiveTest,
                                      public ::testing::WithParamInterface<const char*> {};

TEST_P(SendInteractiveCharactersTest, NonAsciiTextGoesAsTyped) {
    StartSession({}, {std::string("LANG=") + GetParam()});
    Enter(Keys({"caf\xc3\xa9 au lait", CTRL_A, "say "}), "say caf\xc3\xa9 au lait");
    Enter(UP, "say caf\xc3\xa9 au lait");
    Leave();
}

INSTANTIATE_TEST_SUITE_P(SendInteractive, SendInteractiveCharactersTest,
                         ::testing::Values("C", "C.UTF-8"), [](const auto& info) {
                             return std::string(info.param[1] == '\0' ? "C" : "CUtf8");
                         });

// A terminal without a description still edits, plainly.
struct TerminalCase {
    const char* m_pszName;
    const char* m_pszTerm; // the variable as set or removed
    bool m_bReported;
};

const TerminalCase g_TerminalCases[] = {
    {"Unknown", "TERM=nonesuch", true},
    {"Unset", "TERM", false},
    {"Empty", "TERM=", false},
};

class SendInteractiveTerminalTest : public SendInteractiveTest,
                                    public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(SendInteractiveTerminalTest, EditsAndRecallsAnyway) {
    StartSession({}, {GetParam().m_pszTerm});
    Enter(Keys({"sy", LEFT, "a"}), "say");
    Enter(UP, "say");
    Leave();
    EXPECT_EQ(CountOf(m_pClient->Screen(), "no description of terminal type"),
              GetParam().m_bReported ? 1u : 0u)
        << m_pClient->Screen();
}

INSTANTIATE_TEST_SUITE_P(SendInteractive, SendInteractiveTerminalTest,
                         ::testing::ValuesIn(g_TerminalCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// --- history ----------------------------------------------------------------------------------

// No umask makes the history readable by others.
class CLooseUmask {
public:
    CLooseUmask() : m_nOld(umask(0)) {}
    ~CLooseUmask() { umask(m_nOld); }

private:
    mode_t m_nOld;
};

TEST_F(SendInteractiveTest, NextSessionRecallsTheLastLineFromAPrivateFile) {
    {
        CLooseUmask loose;
        StartSession();
    }
    Enter("status");
    Enter("say hi");
    Enter("say hi"); // a repeat is not kept twice
    Leave();
    EXPECT_EQ(ReadWholeFile(HistoryFile()), "status\nsay hi\n");
    EXPECT_EQ(PermissionsOf(HistoryFolder()), 0700u);
    EXPECT_EQ(PermissionsOf(HistoryFile()), 0600u);

    StartSession();
    Enter(UP, "say hi");
    Enter(Keys({UP, UP}), "status");
    Leave();
}

TEST_F(SendInteractiveTest, AnswerToTheQuestionIsNotHistory) {
    StartSession();
    Enter("status");
    m_pClient->Type("quit\r");
    EXPECT_TRUE(m_pClient->See("stop the server? [y/N] "));
    m_pClient->Type("n\r");
    EXPECT_TRUE(m_pClient->See("\n> "));
    // Up finds quit, not the answer: the question comes again.
    m_pClient->Type(Keys({UP, "\r"}));
    EXPECT_TRUE(m_pClient->See("stop the server? [y/N] "));
    m_pClient->Type("no\r");
    EXPECT_TRUE(m_pClient->See("\n> "));
    Enter(Keys({UP, UP}), "status");
    Leave();
    EXPECT_EQ(ReadWholeFile(HistoryFile()), "status\nquit\nstatus\n");
}

TEST_F(SendInteractiveTest, NoHistoryOptionNeitherReadsNorWrites) {
    WriteWholeFile(HistoryFile(), "old line\n");
    StartSession({"--no-history"});
    // Nothing to recall from the file: Up leaves the line empty.
    Enter(Keys({UP, "status"}), "status");
    // This session's own lines are recalled all the same.
    Enter(UP, "status");
    Leave();
    EXPECT_EQ(ReadWholeFile(HistoryFile()), "old line\n");
    auto entries = std::filesystem::directory_iterator(HistoryFolder());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1) << "nothing but the history file";
}

// A history that cannot be read or written is told once, and the session goes on without it.
struct TroubleCase {
    const char* m_pszName;
    const char* m_pszInTheWay;    // a file here, or a folder when it ends in '/'; may be null
    const char* m_pszEnvironment; // may be null
    const char* m_pszTold;
};

const TroubleCase g_TroubleCases[] = {
    {"FolderCannotBeMade", ".local/state", nullptr, "cannot make history folder"},
    {"FileCannotBeRead", ".local/state/tavrel/history/", nullptr, "cannot read history file"},
    {"NoHome", nullptr, "HOME", "HOME is not set"},
};

class SendInteractiveTroubleTest : public SendInteractiveTest,
                                   public ::testing::WithParamInterface<TroubleCase> {};

TEST_P(SendInteractiveTroubleTest, ToldOnceAndTheSessionGoesOn) {
    const TroubleCase& c = GetParam();
    if (c.m_pszInTheWay != nullptr) {
        std::string strPath = m_strHome + "/" + c.m_pszInTheWay;
        if (strPath.back() == '/') {
            std::filesystem::create_directories(strPath);
        } else {
            WriteWholeFile(strPath, "in the way\n");
        }
    }
    StartSession({}, c.m_pszEnvironment != nullptr ? Strings{c.m_pszEnvironment} : Strings{});
    Enter("status");
    Enter("say hi");
    Enter(UP, "say hi");
    Leave();
    const std::string& strScreen = m_pClient->Screen();
    EXPECT_EQ(CountOf(strScreen, HISTORY_OFF), 1u) << strScreen;
    EXPECT_EQ(CountOf(strScreen, c.m_pszTold), 1u) << strScreen;
}

INSTANTIATE_TEST_SUITE_P(SendInteractive, SendInteractiveTroubleTest,
                         ::testing::ValuesIn(g_TroubleCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// Outside the console the line editor is never loaded and no history is written, even at a
// terminal.
struct OtherModeCase {
    const char* m_pszName;
    Strings m_Options;
    const char* m_pszTyped; // may be null
};

const OtherModeCase g_OtherModeCases[] = {
    {"Commands", {"status"}, nullptr},
    {"Stream", {"--stream"}, "status\n\x04"},
};

class SendAtATerminalTest : public SendInteractiveTest,
                            public ::testing::WithParamInterface<OtherModeCase> {};

TEST_P(SendAtATerminalTest, KeepsNoHistory) {
    Strings arguments{"--pipe", m_strPipe, "--timeout", "30"};
    arguments.insert(arguments.end(), GetParam().m_Options.begin(), GetParam().m_Options.end());
    ASSERT_TRUE(m_pClient->Start(arguments, Environment({})));
    if (GetParam().m_pszTyped != nullptr) {
        m_pClient->Type(GetParam().m_pszTyped);
    }
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), Strings{"status"});
    EXPECT_EQ(m_pClient->ExitCode(), 0);
    EXPECT_EQ(m_pClient->Screen().find("> "), std::string::npos) << "no prompt";
    EXPECT_FALSE(std::filesystem::exists(m_strHome + "/.local"));
}

INSTANTIATE_TEST_SUITE_P(SendInteractive, SendAtATerminalTest,
                         ::testing::ValuesIn(g_OtherModeCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

} // namespace
