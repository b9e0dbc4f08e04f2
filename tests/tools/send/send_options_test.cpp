// Command-line parsing of tavrel-send.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "tools/send/send_options.h"

namespace {

using Strings = std::vector<std::string>;
// Checks ParseSendOptions, which turns the arguments and the TAVREL_PIPE value (or null) into a
// SendOptions, and ChooseSendMode, which picks how to run from those options and from whether
// input is a terminal. Accepted rows check the pipe, the timeout and the commands; refused rows
// require a usage error whose text names the bad argument. The plain tests cover --help and
// --version winning over the rest, and flags that count only before the first command.
// DEFAULT_PIPE is the expected name when neither --pipe nor a non-empty environment value gives
// one.
const char* const DEFAULT_PIPE = "\\\\.\\pipe\\ZivireDadedez";

struct AcceptedCase {
    const char* m_pszName;
    Strings m_Arguments;
    const char* m_pszEnvironmentPipe;
    std::string m_strPipe;
    double m_dblTimeout;
    Strings m_Commands; // empty: the lines of standard input are the messages
};

// The pipe comes from --pipe, else a non-empty environment value, else DEFAULT_PIPE, and the last
// --pipe wins. Options stop at "--" or at the first argument that is not an option, so everything
// after it is a command, and a lone "-" is a command. A value after --pipe is taken even when it
// starts with a dash. Without --timeout the expected timeout is 5 seconds; given ones are plain
// decimals from 0 up to 86400, with or without a leading digit.
const AcceptedCase g_AcceptedCases[] = {
    {"NothingMeansStandardInput", {}, nullptr, DEFAULT_PIPE, 5.0, {}},
    {"CommandsAreKept", {"status", "say hi"}, nullptr, DEFAULT_PIPE, 5.0, {"status", "say hi"}},
    {"EnvironmentNamesPipe", {"status"}, "envpipe", "envpipe", 5.0, {"status"}},
    {"EmptyEnvironmentCountsAsUnset", {"status"}, "", DEFAULT_PIPE, 5.0, {"status"}},
    {"PipeOptionWinsOverEnvironment", {"--pipe", "optpipe", "x"}, "envpipe", "optpipe", 5.0, {"x"}},
    {"PipeOptionWithEquals", {"--pipe=optpipe", "x"}, "envpipe", "optpipe", 5.0, {"x"}},
    {"LastPipeOptionWins", {"--pipe", "a", "--pipe", "b", "x"}, nullptr, "b", 5.0, {"x"}},
    {"FractionalTimeout", {"--timeout", "0.25", "x"}, nullptr, DEFAULT_PIPE, 0.25, {"x"}},
    {"TimeoutWithEquals", {"--timeout=2", "x"}, nullptr, DEFAULT_PIPE, 2.0, {"x"}},
    {"ZeroTimeout", {"--timeout", "0"}, nullptr, DEFAULT_PIPE, 0.0, {}},
    {"LeadingPointTimeout", {"--timeout", ".5"}, nullptr, DEFAULT_PIPE, 0.5, {}},
    {"LongestTimeout", {"--timeout", "86400"}, nullptr, DEFAULT_PIPE, 86400.0, {}},
    {"DoubleDashEndsOptions",
     {"--", "--timeout", "-attack"},
     nullptr,
     DEFAULT_PIPE,
     5.0,
     {"--timeout", "-attack"}},
    {"DoubleDashAloneMeansStandardInput", {"--"}, nullptr, DEFAULT_PIPE, 5.0, {}},
    {"FirstCommandEndsOptions",
     {"status", "--pipe", "p"},
     nullptr,
     DEFAULT_PIPE,
     5.0,
     {"status", "--pipe", "p"}},
    {"LoneDashIsACommand", {"-"}, nullptr, DEFAULT_PIPE, 5.0, {"-"}},
    {"ValueMayStartWithDash", {"--pipe", "-p", "x"}, nullptr, "-p", 5.0, {"x"}},
};

class SendOptionsAcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(SendOptionsAcceptedTest, Parses) {
    const AcceptedCase& c = GetParam();
    SendOptions options = ParseSendOptions(c.m_Arguments, c.m_pszEnvironmentPipe);
    // ASSERT stops a refused parse here and prints its error, instead of going on to the field
    // checks.
    ASSERT_EQ(options.m_eAction, SendAction::Send) << options.m_strError;
    EXPECT_EQ(options.m_strPipeName, c.m_strPipe);
    EXPECT_DOUBLE_EQ(options.m_dblTimeoutSeconds, c.m_dblTimeout);
    EXPECT_EQ(options.m_Commands, c.m_Commands);
    // Having no commands means standard input supplies the messages, so the flag must agree with
    // the empty list.
    EXPECT_EQ(options.m_bFromStandardInput, c.m_Commands.empty());
}

// Names the case, not its bytes, in test listings.
void PrintTo(const AcceptedCase& testCase, std::ostream* pStream) {
    *pStream << testCase.m_pszName;
}

// Each instance is named after its row, never its arguments.
INSTANTIATE_TEST_SUITE_P(SendOptions, SendOptionsAcceptedTest, ::testing::ValuesIn(g_AcceptedCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

struct RefusedCase {
    const char* m_pszName;
    Strings m_Arguments;
    const char* m_pszMentions; // the error names what was wrong
};

// Timeouts refuse signs, exponents, hex, inf, nan, a leading blank, a second point, a lone point
// and anything above 86400, even by half a second. Flags refuse any "=value", and --stream refuses
// commands. EmptyTimeout expects only "timeout" in the error, not the whole argument.
const RefusedCase g_RefusedCases[] = {
    {"UnknownOption", {"--bogus"}, "--bogus"},
    {"UnknownShortOption", {"-x", "status"}, "-x"},
    {"HelpTakesNoValue", {"--help=1"}, "--help=1"},
    {"PipeWithoutValue", {"--pipe"}, "--pipe"},
    {"EmptyPipe", {"--pipe", "", "x"}, "--pipe"},
    {"EmptyPipeWithEquals", {"--pipe=", "x"}, "--pipe"},
    {"TimeoutWithoutValue", {"--timeout"}, "--timeout"},
    {"EmptyTimeout", {"--timeout="}, "timeout"},
    {"WordTimeout", {"--timeout", "soon"}, "soon"},
    {"NegativeTimeout", {"--timeout", "-1"}, "-1"},
    {"SignedTimeout", {"--timeout", "+1"}, "+1"},
    {"ExponentTimeout", {"--timeout", "1e3"}, "1e3"},
    {"HexTimeout", {"--timeout", "0x10"}, "0x10"},
    {"InfiniteTimeout", {"--timeout", "inf"}, "inf"},
    {"NanTimeout", {"--timeout", "nan"}, "nan"},
    {"BlankBeforeTimeout", {"--timeout", " 1"}, " 1"},
    {"TwoPointsTimeout", {"--timeout", "1.2.3"}, "1.2.3"},
    {"PointOnlyTimeout", {"--timeout", "."}, "."},
    {"TimeoutAboveADay", {"--timeout", "86400.5"}, "86400.5"},
    {"StreamWithCommands", {"--stream", "status"}, "--stream"},
    {"StreamTakesNoValue", {"--stream=1"}, "--stream=1"},
    {"VerboseTakesNoValue", {"--verbose=yes"}, "--verbose=yes"},
    {"NoHistoryTakesNoValue", {"--no-history=1"}, "--no-history=1"},
};

class SendOptionsRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SendOptionsRefusedTest, IsAUsageErrorNamingTheCulprit) {
    // Every row also passes a valid environment pipe, showing that it does not stop these
    // arguments from being refused.
    SendOptions options = ParseSendOptions(GetParam().m_Arguments, "envpipe");
    EXPECT_EQ(options.m_eAction, SendAction::UsageError);
    EXPECT_NE(options.m_strError.find(GetParam().m_pszMentions), std::string::npos)
        << options.m_strError;
}

// Names the case, not its bytes, in test listings.
void PrintTo(const RefusedCase& testCase, std::ostream* pStream) {
    *pStream << testCase.m_pszName;
}

INSTANTIATE_TEST_SUITE_P(SendOptions, SendOptionsRefusedTest, ::testing::ValuesIn(g_RefusedCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// --help, -h or --version anywhere among the options decides the action, even when an unknown
// option or a bad timeout follows; after "--" they are ordinary commands and the run sends.
TEST(SendOptionsTest, HelpAndVersionWinOverWhatFollows) {
    EXPECT_EQ(ParseSendOptions({"--help", "--bogus"}, nullptr).m_eAction, SendAction::ShowHelp);
    EXPECT_EQ(ParseSendOptions({"--stream", "-h"}, nullptr).m_eAction, SendAction::ShowHelp);
    EXPECT_EQ(
        ParseSendOptions({"--timeout", "1", "--version", "--timeout", "x"}, nullptr).m_eAction,
        SendAction::ShowVersion);
    // After the options end, "--help" is a command like any other.
    EXPECT_EQ(ParseSendOptions({"--", "--help"}, nullptr).m_eAction, SendAction::Send);
}

// --verbose counts only before the commands; after "status" it becomes a second command and
// m_bVerbose stays false.
TEST(SendOptionsTest, VerboseOnlyWhenAskedBeforeTheCommands) {
    EXPECT_FALSE(ParseSendOptions({"status"}, nullptr).m_bVerbose);
    SendOptions options = ParseSendOptions({"--verbose", "--stream"}, nullptr);
    EXPECT_TRUE(options.m_bVerbose);
    EXPECT_TRUE(options.m_bStream);
    options = ParseSendOptions({"status", "--verbose"}, nullptr);
    EXPECT_FALSE(options.m_bVerbose);
    EXPECT_EQ(options.m_Commands, (Strings{"status", "--verbose"}));
}

// --no-history is kept by default and cleared only when given before the commands; it does not
// change the mode, which stays Interactive at a terminal.
TEST(SendOptionsTest, HistoryKeptUnlessRefusedBeforeTheCommands) {
    EXPECT_TRUE(ParseSendOptions({}, nullptr).m_bKeepHistory);
    SendOptions options = ParseSendOptions({"--no-history", "--timeout", "1"}, nullptr);
    EXPECT_FALSE(options.m_bKeepHistory);
    EXPECT_EQ(ChooseSendMode(options, true), SendMode::Interactive);
    options = ParseSendOptions({"status", "--no-history"}, nullptr);
    EXPECT_TRUE(options.m_bKeepHistory);
    EXPECT_EQ(options.m_Commands, (Strings{"status", "--no-history"}));
}

// Which mode runs: only a person at a terminal without COMMANDs gets the console, and only
// --stream changes how piped input is read.
struct ModeCase {
    const char* m_pszName;
    Strings m_Arguments;
    bool m_bInputIsTerminal;
    SendMode m_eMode;
};

// Commands give Commands mode whether input is a terminal or a pipe. With none, a terminal gives
// Interactive and a pipe gives InputBatch, and "--" alone counts as none. --stream gives Stream
// either way.
const ModeCase g_ModeCases[] = {
    {"CommandsAtATerminal", {"status"}, true, SendMode::Commands},
    {"CommandsFromAPipe", {"status"}, false, SendMode::Commands},
    {"PipedInputIsABatch", {}, false, SendMode::InputBatch},
    {"TerminalIsInteractive", {"--timeout", "1"}, true, SendMode::Interactive},
    {"DoubleDashAtATerminalIsInteractive", {"--"}, true, SendMode::Interactive},
    {"StreamFromAPipe", {"--stream"}, false, SendMode::Stream},
    {"StreamAtATerminalHasNoPrompt", {"--stream"}, true, SendMode::Stream},
};

class SendModeTest : public ::testing::TestWithParam<ModeCase> {};

// The terminal flag is passed in rather than read from the real input, so each row is tested the
// same however the suite is run.
TEST_P(SendModeTest, Chooses) {
    SendOptions options = ParseSendOptions(GetParam().m_Arguments, nullptr);
    ASSERT_EQ(options.m_eAction, SendAction::Send) << options.m_strError;
    EXPECT_EQ(ChooseSendMode(options, GetParam().m_bInputIsTerminal), GetParam().m_eMode);
}

// Names the case, not its bytes, in test listings.
void PrintTo(const ModeCase& testCase, std::ostream* pStream) {
    *pStream << testCase.m_pszName;
}

INSTANTIATE_TEST_SUITE_P(SendOptions, SendModeTest, ::testing::ValuesIn(g_ModeCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

} // namespace
