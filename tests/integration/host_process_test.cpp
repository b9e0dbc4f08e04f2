// End to end: the built tavrel-host loads the built module, and the built tavrel-send drives its
// console through the command pipe. Clients written elsewhere have files of their own.
#include "platform/module/command_pipe.h"
#include "platform/tools/child_process.h"
#include "tests/integration/host_process.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Readable names for the cases below.
void PrintTo(ChildStopRequest eRequest, std::ostream* pStream) {
    *pStream << (eRequest == ChildStopRequest::Interrupt ? "Interrupt" : "Terminate");
}

namespace {

// A full session over the pipe: each command is echoed as "] command" before its output, and quit
// ends the host with 0.
TEST_F(HostProcess, RelaysCommandsInOrderAndQuitsThroughThePipe) {
    // No module named: the host takes the one built beside it.
    ASSERT_NO_FATAL_FAILURE(StartAndAwaitBanner());

    SendWithTavrelSend("echo one");
    EXPECT_TRUE(SeeLine("] echo one"));
    EXPECT_TRUE(SeeLine("one"));

    // Two messages over one connection, issued in the order written.
    EXPECT_EQ(RunToEnd({TAVREL_SEND_PATH, "--pipe", HOST_PIPE_NAME, "echo two", "status"}), 0);
    EXPECT_TRUE(SeeLine("] echo two"));
    EXPECT_TRUE(SeeLine("two"));
    EXPECT_TRUE(SeeLine("] status"));
    // echo one, echo two and status itself.
    EXPECT_TRUE(SeeStatus(3));

    SendWithTavrelSend("plugin_print");
    EXPECT_TRUE(SeeLine("] plugin_print"));
    // The plug-in's description, which starts with "Tavrel, ".
    EXPECT_TRUE(SeeLine("Tavrel, ", true));

    SendWithTavrelSend("quit");
    EXPECT_TRUE(SeeLine("] quit"));
    EXPECT_EQ(HostExitCode(), 0);
}

// Typed commands go through the same console as the pipe; closing standard input must not stop the
// host.
TEST_F(HostProcess, TypedCommandsShareTheConsoleAndEndOfInputKeepsItRunning) {
    ASSERT_NO_FATAL_FAILURE(StartAndAwaitBanner());
    // Two commands in a single write, split by the newline.
    ASSERT_TRUE(m_Host.WriteInput("echo typed\nhelp\n"));
    EXPECT_TRUE(SeeLine("] echo typed"));
    EXPECT_TRUE(SeeLine("typed"));
    EXPECT_TRUE(SeeLine("] help"));
    // Help lists the plug-in's command, indented by two blanks.
    EXPECT_TRUE(SeeLine("  plugin_print", true));

    m_Host.CloseInput();
    SendWithTavrelSend("echo after the end of input");
    EXPECT_TRUE(SeeLine("] echo after the end of input"));
    EXPECT_TRUE(SeeLine("after the end of input"));

    // exit ends the host with 0 just as quit does.
    SendWithTavrelSend("exit");
    EXPECT_TRUE(SeeLine("] exit"));
    EXPECT_EQ(HostExitCode(), 0);
}

// The plug-in's version variable through the console: shown, listed and changed, typed and relayed
// alike.
TEST_F(HostProcess, ConsoleShowsListsAndSetsThePluginsVersionVariable) {
    ASSERT_NO_FATAL_FAILURE(StartAndAwaitBanner());
    ASSERT_TRUE(m_Host.WriteInput("tavrel_version\ncvarlist\ntavrel_version 0.2\n"));
    EXPECT_TRUE(SeeLine("] tavrel_version"));
    EXPECT_TRUE(SeeLine("\"tavrel_version\" = \"0.1\""));
    EXPECT_TRUE(SeeLine("] cvarlist"));
    // The list shows the empty-named variable first, then the version variable with its help after
    // " - ", then the count.
    EXPECT_TRUE(SeeLine("\"\" = \"0\""));
    EXPECT_TRUE(SeeLine("\"tavrel_version\" = \"0.1\" - Tavrel Plugin Version"));
    EXPECT_TRUE(SeeLine("2 console variables"));
    EXPECT_TRUE(SeeLine("] tavrel_version 0.2"));
    EXPECT_TRUE(SeeLine("\"tavrel_version\" changed from \"0.1\" to \"0.2\""));

    // Relayed through the pipe like any command; the quotes keep the blank.
    SendWithTavrelSend("TAVREL_VERSION \"1 2\"");
    // Typed in capitals, the name still reached tavrel_version, so the console matches names
    // without regard to case.
    EXPECT_TRUE(SeeLine("\"tavrel_version\" changed from \"0.2\" to \"1 2\""));
    SendWithTavrelSend("tavrel_version");
    EXPECT_TRUE(SeeLine("\"tavrel_version\" = \"1 2\""));

    SendWithTavrelSend("quit");
    EXPECT_TRUE(SeeLine("] quit"));
    EXPECT_EQ(HostExitCode(), 0);
}

class HostStopRequest : public HostProcess, public testing::WithParamInterface<ChildStopRequest> {};

// Both stop requests must end the host with 0 and nothing on standard error.
TEST_P(HostStopRequest, EndsCleanly) {
    ASSERT_NO_FATAL_FAILURE(StartAndAwaitBanner());
    m_Host.RequestStop(GetParam());
    EXPECT_EQ(HostExitCode(), 0);
    EXPECT_EQ(m_Host.ReadErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Requests, HostStopRequest,
                         testing::Values(ChildStopRequest::Interrupt, ChildStopRequest::Terminate),
                         [](const testing::TestParamInfo<ChildStopRequest>& info) {
                             return info.param == ChildStopRequest::Interrupt ? "Interrupt"
                                                                              : "Terminate";
                         });

// With a frame limit the host ends on its own without quit; the banner names the module given on
// the command line.
TEST_F(HostProcess, FrameLimitEndsTheRunWithTheNamedModule) {
    ASSERT_NO_FATAL_FAILURE(
        StartAndAwaitBanner({"--tickrate", "200", "--frames", "3", TAVREL_MODULE_PATH}));
    EXPECT_NE(m_SeenLines.back().find(TAVREL_MODULE_PATH), std::string::npos);
    EXPECT_EQ(HostExitCode(), 0);
}

// While this process holds the pipe's name the plug-in refuses to load, and the host exits with 70
// after one line naming the pipe.
TEST_F(HostProcess, RefusesWhileAnotherProcessHoldsThePipeName) {
    CommandPipeHandle hHeld = CreateCommandPipe(HOST_PIPE_NAME);
    ASSERT_NE(hHeld, INVALID_COMMAND_PIPE_HANDLE);
    ASSERT_NO_FATAL_FAILURE(StartHost({}));
    int nExitCode = HostExitCode();
    std::string strErrors = m_Host.ReadErrors();
    // Closed only after the exit and errors are read, so the name stayed held for the host's whole
    // run.
    CloseCommandPipe(hHeld);

    EXPECT_EQ(nExitCode, 70);
    EXPECT_EQ(strErrors.rfind("tavrel-host: the plug-in refused to load", 0), 0u) << strErrors;
    EXPECT_NE(strErrors.find("\\\\.\\pipe\\ZivireDadedez"), std::string::npos) << strErrors;
    EXPECT_EQ(strErrors.find('\n'), strErrors.size() - 1) << "not one line: " << strErrors;
    // No banner: the output ends without one, so SeeLine fails.
    EXPECT_FALSE(SeeLine("tavrel-host: loaded ", true));
}

// One refused start: the arguments after the host's path, the exit code expected and the start of
// the error line.
struct FailureCase {
    const char* m_pszLabel;
    std::vector<std::string> m_Arguments;
    int m_nExitCode;
    const char* m_pszReasonStart; // what the one line on standard error starts with
};

void PrintTo(const FailureCase& failure, std::ostream* pStream) {
    *pStream << failure.m_pszLabel;
}

class HostFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(HostFailure, OneLineOnStandardErrorAndItsExitCode) {
    // The host's path goes first, the case's arguments after it.
    std::vector<std::string> arguments{TAVREL_HOST_PATH};
    arguments.insert(arguments.end(), GetParam().m_Arguments.begin(), GetParam().m_Arguments.end());
    std::string strErrors;
    EXPECT_EQ(RunToEnd(arguments, &strErrors), GetParam().m_nExitCode);
    EXPECT_EQ(strErrors.rfind(GetParam().m_pszReasonStart, 0), 0u) << strErrors;
    // The only newline must be the last character, so the reason takes exactly one line.
    EXPECT_EQ(strErrors.find('\n'), strErrors.size() - 1) << "not one line: " << strErrors;
}

// Every argument error exits with 64, a module that cannot be loaded with 66, a library without
// the export with 69.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostFailure,
    testing::Values(
        FailureCase{"UnknownOption", {"--fast"}, 64, "tavrel-host: unknown option '--fast'"},
        FailureCase{"FramesNotANumber", {"--frames", "ten"}, 64, "tavrel-host: --frames"},
        FailureCase{"FramesNegative", {"--frames=-1"}, 64, "tavrel-host: --frames"},
        FailureCase{"TickRateZero", {"--tickrate", "0"}, 64, "tavrel-host: --tickrate"},
        FailureCase{"OptionWithoutValue", {"--tickrate"}, 64, "tavrel-host: option '--tickrate'"},
        FailureCase{"TwoModules", {"first.so", "second.so"}, 64, "tavrel-host: one module"},
        FailureCase{"MissingModule",
                    {"/nonexistent/tavrel.so"},
                    66,
                    "tavrel-host: cannot load module /nonexistent/tavrel.so: "},
        FailureCase{"NotAModule",
                    {TAVREL_NOT_A_MODULE_PATH},
                    66,
                    "tavrel-host: cannot load module " TAVREL_NOT_A_MODULE_PATH ": "},
        FailureCase{"LibraryWithoutCreateInterface",
                    {TAVREL_TIER0_PATH},
                    69,
                    "tavrel-host: " TAVREL_TIER0_PATH " exports no CreateInterface"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.m_pszLabel; });

TEST(HostInformation, VersionComesFromTheProject) {
    std::string strError;
    CChildProcess child = StartChildProcess({TAVREL_HOST_PATH, "--version"}, &strError);
    ASSERT_TRUE(child) << strError;
    std::string strLine;
    EXPECT_EQ(child.ReadOutputLine(&strLine, HOST_WAIT_MS), ChildOutputRead::Line);
    // The version line is the host's name and the project's version, separated by one blank.
    EXPECT_EQ(strLine, "tavrel-host " TAVREL_PROJECT_VERSION);
    int nExitCode = -1;
    EXPECT_TRUE(child.WaitForExit(HOST_WAIT_MS, &nExitCode));
    EXPECT_EQ(nExitCode, 0);
}

// Help starts with the usage line and mentions each option and each exit code the other cases
// check.
TEST(HostInformation, HelpNamesEveryOptionAndExitCode) {
    std::string strError;
    CChildProcess child = StartChildProcess({TAVREL_HOST_PATH, "--help"}, &strError);
    ASSERT_TRUE(child) << strError;
    std::string strHelp, strLine;
    while (child.ReadOutputLine(&strLine, HOST_WAIT_MS) == ChildOutputRead::Line) {
        strHelp += strLine + "\n";
    }
    int nExitCode = -1;
    EXPECT_TRUE(child.WaitForExit(HOST_WAIT_MS, &nExitCode));
    EXPECT_EQ(nExitCode, 0);
    EXPECT_EQ(strHelp.rfind("Usage: tavrel-host", 0), 0u) << strHelp;
    for (const char* pszTopic :
         {"--tickrate", "--frames", "--help", "--version", "64", "66", "69", "70"}) {
        EXPECT_NE(strHelp.find(pszTopic), std::string::npos) << pszTopic;
    }
}

} // namespace
