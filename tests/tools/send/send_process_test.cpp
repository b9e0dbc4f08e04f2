// The built tavrel-send against servers made with the module's own pipe code: what arrives, what
// never connects, and the exit code and error line of each failure.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/module/command_pipe.h"
#include "platform/tools/child_process.h"
#include "plugin/command_protocol.h"
#include "tests/tools/send/send_test_support.h"

namespace {

using namespace std::string_literals;
using Strings = std::vector<std::string>;

// What a server saw of one run of the client.
struct ServedRun {
    // Runs the built tavrel-send against a server opened with the module's command pipe code,
    // checking what the server receives, the exit code and standard error. SetUp gives each test
    // its own pipe name, CreateServer opens the server end and TearDown closes it. Serve polls
    // server and child together until the client leaves or plainly never connected, then reaps the
    // child. Exit codes checked are 0 for success, 64 for usage, 65 for a refused message, 69 for
    // no server, 74 when the server goes mid-batch and 75 when it is busy. Stream tests feed a
    // long-lived --stream child through a CChildProcess input pipe.
    ProcessResult m_Result;
    Strings m_Messages;
    bool m_bConnected = false; // a client connected (and left)
    // Counts reads the server reported as too long; delivery tests require none.
    int m_nTooLong = 0;
};

class SendProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterized test names contain '/', so each is replaced with '-' to keep the pipe name
        // free of slashes.
        m_strPipe = UniquePipeName(pInfo->name());
        for (char& c : m_strPipe) {
            c = c == '/' ? '-' : c;
        }
    }

    void TearDown() override { CloseServer(); }

    void CreateServer() {
        // The server gets the full "\\.\pipe\" form, while the client is given the bare name
        // through --pipe or TAVREL_PIPE.
        m_hServer = CreateCommandPipe(("\\\\.\\pipe\\" + m_strPipe).c_str());
        ASSERT_NE(m_hServer, INVALID_COMMAND_PIPE_HANDLE);
    }

    void CloseServer() {
        // The handle is reset so TearDown after an explicit CloseServer does not close it twice.
        if (m_hServer != INVALID_COMMAND_PIPE_HANDLE) {
            CloseCommandPipe(m_hServer);
            m_hServer = INVALID_COMMAND_PIPE_HANDLE;
        }
    }

    Strings WithPipe(const Strings& arguments) const {
        Strings all{"--pipe", m_strPipe};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    void Start(CFileBackedChild* pChild, const Strings& arguments, const std::string& strStdin = "",
               const Strings& environment = {}) {
        // The child reads strStdin from a file, so it sees end of input without anyone writing to
        // it; environment entries are added after the parent's, which lose their TAVREL_PIPE.
        ASSERT_TRUE(pChild->Start(TAVREL_SEND_PATH, arguments, strStdin, environment));
    }

    // Reads the server until the client has gone. Exit is checked before each read, so a read
    // that finds nothing after the client exited means it never connected. The deadline only
    // keeps a broken client from hanging the suite.
    ServedRun Serve(CFileBackedChild* pChild) {
        ServedRun run;
        // 30 seconds is far above any expected run; reaching it records a failure and kills the
        // child so Wait can return.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            bool bExited = pChild->HasExited();
            char buffer[4096];
            uint32_t nRead = 0;
            // Messages and too-long reads loop again at once to drain all the client queued; only
            // an empty read sleeps 1 ms.
            CommandPipeRead eRead = ReadCommandPipe(m_hServer, buffer, sizeof(buffer), &nRead);
            if (eRead == CommandPipeRead::Message) {
                run.m_Messages.emplace_back(buffer, nRead);
                continue;
            }
            if (eRead == CommandPipeRead::TooLong) {
                ++run.m_nTooLong;
                continue;
            }
            if (eRead == CommandPipeRead::ClientGone) {
                run.m_bConnected = true;
                break;
            }
            // Failed ends the loop at once; an empty read ends it only when the child had already
            // exited before that read.
            if (eRead == CommandPipeRead::Failed || bExited) {
                break;
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "tavrel-send neither finished nor left the pipe";
                pChild->Kill();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Wait also gathers the child's output and error files into the result.
        run.m_Result = pChild->Wait();
        return run;
    }

    ServedRun RunAgainstServer(const Strings& arguments, const std::string& strStdin = "",
                               const Strings& environment = {}) {
        CFileBackedChild child;
        Start(&child, arguments, strStdin, environment);
        return Serve(&child);
    }

    // Wait blocks until the child exits, so RunAlone is for runs that end without any server
    // reading.
    ProcessResult RunAlone(const Strings& arguments, const std::string& strStdin = "") {
        CFileBackedChild child;
        Start(&child, arguments, strStdin);
        return child.Wait();
    }

    std::string m_strPipe;
    CommandPipeHandle m_hServer = INVALID_COMMAND_PIPE_HANDLE;
};

// --- delivery ---------------------------------------------------------------------------------

struct DeliveryCase {
    const char* m_pszName;
    Strings m_Arguments; // after --pipe NAME
    std::string m_strStdin;
    Strings m_Expected;
};

// Each line differs by its number, so any reordered or dropped line changes the compared list.
Strings ManyLines(int nLines) {
    Strings lines;
    for (int i = 0; i < nLines; ++i) {
        lines.push_back("say line " + std::to_string(i));
    }
    return lines;
}

std::string JoinLines(const Strings& lines) {
    std::string strJoined;
    for (const std::string& strLine : lines) {
        strJoined += strLine + "\n";
    }
    return strJoined;
}

// StandardInputLines mixes CRLF, blank lines and a last line without a newline, and only its three
// non-blank lines are expected.
const DeliveryCase g_DeliveryCases[] = {
    {"ArgumentsInOrder",
     {"status", "say hello world", "echo \"x\""},
     "",
     {"status", "say hello world", "echo \"x\""}},
    {"DashCommandsAfterDoubleDash", {"--", "-attack", "+jump"}, "", {"-attack", "+jump"}},
    {"OptionsEndAtFirstCommand", {"status", "--timeout", "-x"}, "", {"status", "--timeout", "-x"}},
    {"LongestMessageWhole",
     {std::string(COMMAND_MESSAGE_MAX, 'm')},
     "",
     {std::string(COMMAND_MESSAGE_MAX, 'm')}},
    {"StandardInputLines", {}, "status\r\n\r\nsay hi\n\nlast", {"status", "say hi", "last"}},
    // More than the socket buffer holds: the client must wait for the reader, not fail or drop.
    {"ManyLinesInOrder", {}, JoinLines(ManyLines(3000)), ManyLines(3000)},
};

class SendDeliveryTest : public SendProcessTest,
                         public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(SendDeliveryTest, ServerReceivesEachMessageSeparatelyInOrder) {
    CreateServer();
    ServedRun run = RunAgainstServer(WithPipe(GetParam().m_Arguments), GetParam().m_strStdin);
    // Empty standard error and no too-long reads show that each message arrived whole and on its
    // own.
    EXPECT_EQ(run.m_Result.m_nExitCode, 0) << run.m_Result.m_strStderr;
    EXPECT_EQ(run.m_Result.m_strStderr, "");
    EXPECT_TRUE(run.m_bConnected);
    EXPECT_EQ(run.m_nTooLong, 0);
    EXPECT_EQ(run.m_Messages, GetParam().m_Expected);
}

// Names the case, not its bytes, in test listings.
void PrintTo(const DeliveryCase& testCase, std::ostream* pStream) {
    *pStream << testCase.m_pszName;
}

INSTANTIATE_TEST_SUITE_P(Send, SendDeliveryTest, ::testing::ValuesIn(g_DeliveryCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// --- choosing the pipe ------------------------------------------------------------------------

TEST_F(SendProcessTest, EnvironmentNamesThePipeWhenNoOptionDoes) {
    CreateServer();
    // No --pipe is given, so only the environment entry can lead the client to this server.
    ServedRun run = RunAgainstServer({"status"}, "", {"TAVREL_PIPE=" + m_strPipe});
    EXPECT_EQ(run.m_Result.m_nExitCode, 0) << run.m_Result.m_strStderr;
    EXPECT_EQ(run.m_Messages, Strings{"status"});
}

TEST_F(SendProcessTest, PipeOptionWinsOverEnvironment) {
    CreateServer();
    // The environment names a pipe that does not exist; with --timeout 0, success shows the option
    // chose the real one.
    ServedRun run = RunAgainstServer(WithPipe({"--timeout", "0", "status"}), "",
                                     {"TAVREL_PIPE=" + m_strPipe + "-elsewhere"});
    EXPECT_EQ(run.m_Result.m_nExitCode, 0) << run.m_Result.m_strStderr;
    EXPECT_EQ(run.m_Messages, Strings{"status"});
}

// --- runs that must never connect -------------------------------------------------------------

struct RefusedCase {
    const char* m_pszName;
    Strings m_Arguments; // after --pipe NAME
    std::string m_strStdin;
    int m_nExitCode;
    std::string m_strMentions; // in the error line; empty when no error is expected
};

// Empty or all-blank input exits 0 silently without connecting. A bad message anywhere refuses the
// whole batch with 65 before connecting, so even the "status" ahead of it is not sent; usage
// errors give 64.
const RefusedCase g_RefusedCases[] = {
    {"EmptyInputSendsNothing", {}, "", 0, ""},
    {"BlankLinesSendNothing", {}, "\n\r\n\n", 0, ""},
    {"TooLongArgumentRefusesBatch",
     {"status", std::string(1023, 'x'), "quit"},
     "",
     65,
     "command 2"},
    {"NulLineRefusesBatch", {}, "status\nsay a\0b\nquit\n"s, 65, "line 2"},
    {"UnknownOption", {"--bogus", "status"}, "", 64, "--bogus"},
    {"BadTimeout", {"--timeout", "soon", "status"}, "", 64, "soon"},
    {"NegativeTimeout", {"--timeout", "-1", "status"}, "", 64, "-1"},
};

class SendRefusedTest : public SendProcessTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SendRefusedTest, ExitsWithoutConnecting) {
    CreateServer();
    // A server exists in every row, so not connecting is the client's decision, not the result of
    // a missing server.
    ServedRun run = RunAgainstServer(WithPipe(GetParam().m_Arguments), GetParam().m_strStdin);
    EXPECT_EQ(run.m_Result.m_nExitCode, GetParam().m_nExitCode);
    EXPECT_FALSE(run.m_bConnected);
    EXPECT_TRUE(run.m_Messages.empty());
    if (GetParam().m_strMentions.empty()) {
        EXPECT_EQ(run.m_Result.m_strStderr, "");
    } else {
        ExpectOneErrorLine(run.m_Result, GetParam().m_strMentions);
    }
}

// Names the case, not its bytes, in test listings.
void PrintTo(const RefusedCase& testCase, std::ostream* pStream) {
    *pStream << testCase.m_pszName;
}

INSTANTIATE_TEST_SUITE_P(Send, SendRefusedTest, ::testing::ValuesIn(g_RefusedCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// A pipe name without a name, or longer than the system allows, names no pipe at all.
TEST_F(SendProcessTest, NameThatCannotNameAPipeIsAUsageError) {
    // The first name is the pipe prefix with nothing after it; the second is 300 characters long.
    // Both run alone with --timeout 0, so no server is involved.
    for (const std::string& strName : {"\\\\.\\pipe\\"s, std::string(300, 'n')}) {
        ProcessResult result = RunAlone({"--pipe", strName, "--timeout", "0", "status"});
        EXPECT_EQ(result.m_nExitCode, 64) << strName;
        ExpectOneErrorLine(result, "cannot name a pipe");
    }
}

// --- waiting for the server -------------------------------------------------------------------

TEST_F(SendProcessTest, NoServerExits69AfterTimeout) {
    // Both an immediate and a short timeout must end in 69 with an error line naming the pipe.
    for (const char* pszTimeout : {"0", "0.2"}) {
        ProcessResult result = RunAlone(WithPipe({"--timeout", pszTimeout, "status"}));
        EXPECT_EQ(result.m_nExitCode, 69) << "timeout " << pszTimeout;
        ExpectOneErrorLine(result, m_strPipe);
    }
}

// The server is made only once the client has said that it found none and waits.
TEST_F(SendProcessTest, ServerThatAppearsLateGetsEverything) {
    CFileBackedChild child;
    Start(&child, WithPipe({"--verbose", "--timeout", "20", "status", "say late"}));
    // --verbose makes the client report that it is waiting. The test polls the error file until
    // exactly that line appears, so the server is created only after the client has found none.
    const std::string strWaiting =
        "tavrel-send: no server on pipe " + m_strPipe + " yet; waiting up to 20 s\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (child.ErrorsSoFar() != strWaiting) {
        // If the client gave up before printing the waiting line, the test stops and shows what it
        // printed.
        ASSERT_FALSE(child.HasExited()) << child.Wait().m_strStderr;
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << child.ErrorsSoFar();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CreateServer();
    ServedRun run = Serve(&child);
    EXPECT_EQ(run.m_Result.m_nExitCode, 0) << run.m_Result.m_strStderr;
    EXPECT_EQ(run.m_Messages, (Strings{"status", "say late"}));
    // The whole standard error is compared: exactly the waiting line, then the connected line.
    EXPECT_EQ(run.m_Result.m_strStderr,
              strWaiting + "tavrel-send: connected to pipe " + m_strPipe + "\n");
}

TEST_F(SendProcessTest, ServerBusyForWholeTimeoutExits75) {
    CBusyPipe busy;
    // Hold fills the listener's one queue slot, so the client's connects find a full queue for the
    // whole 0.2 s and it exits 75.
    ASSERT_TRUE(busy.Hold(m_strPipe));
    ProcessResult result = RunAlone(WithPipe({"--timeout", "0.2", "status"}));
    EXPECT_EQ(result.m_nExitCode, 75);
    ExpectOneErrorLine(result, "busy");
}

// --- failures after connecting ----------------------------------------------------------------

TEST_F(SendProcessTest, ServerClosingMidBatchExits74WithCount) {
    CreateServer();
    // Far more than the client's socket buffer holds, so it is still sending when we hang up.
    const int nLines = 4000;
    CFileBackedChild child;
    // Each line is 1000 'b' bytes, about 4 MB in all.
    Start(&child, WithPipe({}), JoinLines(Strings(nLines, std::string(1000, 'b'))));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    uint32_t nRead = 0;
    // Waits for a first message, so the client is known to be connected and still sending.
    while (ReadCommandPipe(m_hServer, buffer, sizeof(buffer), &nRead) != CommandPipeRead::Message) {
        ASSERT_FALSE(child.HasExited()) << child.Wait().m_strStderr;
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "no message arrived";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Dropping the client while most lines are unsent must end it with 74 and a line counting how
    // many of the 4000 messages went.
    RecycleCommandPipe(m_hServer);
    ProcessResult result = child.Wait();
    EXPECT_EQ(result.m_nExitCode, 74);
    ExpectOneErrorLine(result, " of " + std::to_string(nLines) + " messages");
}

// --- streaming --------------------------------------------------------------------------------

// A program that writes lines into tavrel-send --stream over time, as a scheduler would.
class SendStreamTest : public SendProcessTest {
protected:
    void StartStream() {
        std::string strError;
        // CChildProcess gives the child an input pipe, so lines can be written over time and input
        // closed later; the 30 s timeout lets the stream outwait a server that is away.
        m_Stream = StartChildProcess(
            {TAVREL_SEND_PATH, "--pipe", m_strPipe, "--timeout", "30", "--stream"}, &strError);
        ASSERT_TRUE(m_Stream) << strError;
    }

    void Write(const std::string& strLines) { ASSERT_TRUE(m_Stream.WriteInput(strLines)); }

    bool StillRunning() {
        int nExitCode = 0;
        // A zero wait only polls, and it returns false while the child has not exited.
        return !m_Stream.WaitForExit(0, &nExitCode);
    }

    // The stream's input ends; it must leave with status 0 and nothing on standard error.
    void ExpectCleanEnd() {
        m_Stream.CloseInput();
        int nExitCode = -1;
        ASSERT_TRUE(m_Stream.WaitForExit(30000, &nExitCode));
        EXPECT_EQ(nExitCode, 0);
        EXPECT_EQ(m_Stream.ReadErrors(), "");
    }

    CChildProcess m_Stream;
};

TEST_F(SendStreamTest, EachBurstIsRelayedBeforeInputEndsAndOthersAreServedBetween) {
    CreateServer();
    StartStream();
    Write("say one\n");
    // The stream left the pipe once nothing more was waiting, though its input is still open.
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), Strings{"say one"});
    EXPECT_TRUE(StillRunning());

    // While the stream is idle and disconnected, another client connects and delivers; the server
    // end is then recycled before the stream's next burst.
    ServedRun other = RunAgainstServer(WithPipe({"--timeout", "0", "say other"}));
    EXPECT_EQ(other.m_Result.m_nExitCode, 0) << other.m_Result.m_strStderr;
    EXPECT_EQ(other.m_Messages, Strings{"say other"});
    RecycleCommandPipe(m_hServer);

    // A blank line and a CRLF ending are sent as well; only the two lines arrive, as in batch
    // input.
    Write("say two\n\nsay three\r\n");
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), (Strings{"say two", "say three"}));
    EXPECT_TRUE(StillRunning());
    ExpectCleanEnd();
}

TEST_F(SendStreamTest, ServerThatGoesAwayAndComesBackLosesNoLine) {
    CreateServer();
    StartStream();
    Write("say before\n");
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), Strings{"say before"});

    CloseServer();
    // Lines written while no server exists must be held by the stream and delivered once one is
    // created.
    Write("say while away\nsay also away\n");
    // A client that tries meanwhile finds nobody; the stream keeps waiting for the server.
    ProcessResult absent = RunAlone(WithPipe({"--timeout", "0", "status"}));
    // With --timeout 0 and no server, this client exits 69 at once while the stream keeps running.
    EXPECT_EQ(absent.m_nExitCode, 69);
    EXPECT_TRUE(StillRunning());
    CreateServer();
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), (Strings{"say while away", "say also away"}));

    Write("say after\n");
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), Strings{"say after"});
    ExpectCleanEnd();
}

TEST_F(SendStreamTest, BadLineIsReportedAndTheRestGoOn) {
    CreateServer();
    StartStream();
    // The middle line is 1023 bytes and is refused; the lines around it still arrive, and at end
    // of input the stream exits 65.
    Write("say first\n" + std::string(1023, 'x') + "\nsay last\n");
    EXPECT_EQ(ServeUntilClientLeaves(m_hServer), (Strings{"say first", "say last"}));
    m_Stream.CloseInput();
    int nExitCode = -1;
    ASSERT_TRUE(m_Stream.WaitForExit(30000, &nExitCode));
    EXPECT_EQ(nExitCode, 65);
    ProcessResult errors;
    errors.m_strStderr = m_Stream.ReadErrors();
    ExpectOneErrorLine(errors, "line 2 ");
}

// --- information ------------------------------------------------------------------------------

TEST_F(SendProcessTest, VersionAndHelpGoToStandardOutput) {
    ProcessResult version = RunAlone({"--version"});
    EXPECT_EQ(version.m_nExitCode, 0);
    // The version text must match TAVREL_EXPECTED_VERSION exactly, with one newline after it.
    EXPECT_EQ(version.m_strStdout, "tavrel-send " TAVREL_EXPECTED_VERSION "\n");

    ProcessResult help = RunAlone({"--help", "status"});
    EXPECT_EQ(help.m_nExitCode, 0);
    // The "status" after --help is ignored; rfind at position 0 checks that the output begins with
    // the usage line.
    EXPECT_EQ(help.m_strStdout.rfind("Usage: tavrel-send", 0), 0u) << help.m_strStdout;
    EXPECT_EQ(help.m_strStderr, "");
}

} // namespace
