// The command-line rules both programs share, on a small table of options of their kinds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/options/program_options.h"

namespace {

using Strings = std::vector<std::string>;

// What a case expects; m_Applied lists the options in the order they were applied.
struct ReadCase {
    // The instantiation below uses this as each test's name, so gtest needs it to hold only
    // letters, digits and underscores; PrintTo shows it in place of the whole case.
    const char* m_pszName;
    Strings m_Arguments;
    // EndOptions makes the first operand end option reading, so later options become operands
    // (FirstOperandEndsOptions); MixWithOptions keeps reading options after operands until "--"
    // (OperandsMixWithOptions).
    OperandRule m_eOperands;
    ProgramAction m_eAction;
    // Options applied before a refusal stay here: in OptionsBeforeAnErrorStayApplied, "--flag" is
    // applied and then "-x" stops the reading before "--word" is seen.
    Strings m_Applied;
    Strings m_Operands;
    // Empty whenever the action is not UsageError; help and version are not errors.
    std::string m_strError;
};

// Short aliases keep each table row readable at a glance.
constexpr OperandRule ENDS = OperandRule::EndOptions;
constexpr OperandRule MIXES = OperandRule::MixWithOptions;
constexpr ProgramAction RUN = ProgramAction::Run;
constexpr ProgramAction HELP = ProgramAction::ShowHelp;
constexpr ProgramAction VERSION = ProgramAction::ShowVersion;
constexpr ProgramAction REFUSED = ProgramAction::UsageError;

// Rows give name, arguments, operand rule, action, applied options, operands and error in that
// order; the argument after "--word" is always taken as its value, even "--help" or "--", as
// NextArgumentIsTheValueWhateverItHolds shows.
const ReadCase g_ReadCases[] = {
    {"Nothing", {}, ENDS, RUN, {}, {}, ""},
    {"ValueAsNextArgument", {"--word", "x"}, ENDS, RUN, {"--word=x"}, {}, ""},
    {"ValueAfterEquals", {"--word=x=y"}, ENDS, RUN, {"--word=x=y"}, {}, ""},
    {"EmptyValueAfterEquals", {"--word="}, ENDS, RUN, {"--word="}, {}, ""},
    {"NextArgumentIsTheValueWhateverItHolds",
     {"--word", "--help", "--word", "-", "--word", "--"},
     ENDS,
     RUN,
     {"--word=--help", "--word=-", "--word=--"},
     {},
     ""},
    {"Flag", {"--flag", "--flag"}, ENDS, RUN, {"--flag", "--flag"}, {}, ""},
    {"MissingValue", {"--word"}, ENDS, REFUSED, {}, {}, "option '--word' needs a value"},
    {"RefusedValue",
     {"--word", "bad"},
     ENDS,
     REFUSED,
     {},
     {},
     "--word wants any word but bad, not 'bad'"},
    {"FlagWithValue",
     {"--flag=1"},
     ENDS,
     REFUSED,
     {},
     {},
     "option '--flag' takes no value, not '--flag=1'"},
    {"UnknownLongOption", {"--flags"}, ENDS, REFUSED, {}, {}, "unknown option '--flags'"},
    {"UnknownWithValue", {"--what=1"}, ENDS, REFUSED, {}, {}, "unknown option '--what=1'"},
    {"UnknownShortOption", {"-x"}, MIXES, REFUSED, {}, {}, "unknown option '-x'"},
    {"OptionsBeforeAnErrorStayApplied",
     {"--flag", "-x", "--word", "y"},
     ENDS,
     REFUSED,
     {"--flag"},
     {},
     "unknown option '-x'"},
    {"ShortHelp", {"-h"}, ENDS, HELP, {}, {}, ""},
    {"LongHelp", {"--help"}, MIXES, HELP, {}, {}, ""},
    {"Version", {"--version"}, ENDS, VERSION, {}, {}, ""},
    {"HelpTakesNoValue",
     {"--help=1"},
     ENDS,
     REFUSED,
     {},
     {},
     "option '--help' takes no value, not '--help=1'"},
    {"VersionTakesNoValue",
     {"--version=2"},
     ENDS,
     REFUSED,
     {},
     {},
     "option '--version' takes no value, not '--version=2'"},
    {"HelpStopsTheReading", {"--flag", "-h", "--bogus", "--word"}, ENDS, HELP, {"--flag"}, {}, ""},
    {"FirstOfHelpAndVersionWins", {"--version", "--help"}, MIXES, VERSION, {}, {}, ""},
    {"ErrorBeforeHelpWins",
     {"--word", "bad", "--help"},
     ENDS,
     REFUSED,
     {},
     {},
     "--word wants any word but bad, not 'bad'"},
    {"DoubleDashEndsOptions",
     {"--flag", "--", "--word", "-h", "--"},
     MIXES,
     RUN,
     {"--flag"},
     {"--word", "-h", "--"},
     ""},
    {"DoubleDashAlone", {"--"}, ENDS, RUN, {}, {}, ""},
    {"LoneDashIsAnOperand", {"-", "--flag"}, MIXES, RUN, {"--flag"}, {"-"}, ""},
    {"FirstOperandEndsOptions",
     {"--flag", "a", "--word", "x", "--", "-h"},
     ENDS,
     RUN,
     {"--flag"},
     {"a", "--word", "x", "--", "-h"},
     ""},
    {"OperandsMixWithOptions",
     {"a", "--word", "x", "b", "--flag", "--", "-h"},
     MIXES,
     RUN,
     {"--word=x", "--flag"},
     {"a", "b", "-h"},
     ""},
};

class ProgramOptionsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProgramOptionsTest, Reads) {
    const ReadCase& c = GetParam();
    Strings applied;
    // A value description makes an option take a value, and it also goes into the refusal message;
    // the null description of "--flag" makes "--flag=1" a usage error instead.
    const std::vector<ProgramOption> options = {
        {"--word", "any word but bad",
         [&applied](const std::string& strValue) {
             // Returning false refuses the value: the reader then reports "--word wants any word
             // but bad, not 'bad'" from the description and stops, so the refused value is never
             // recorded.
             if (strValue == "bad") {
                 return false;
             }
             applied.push_back("--word=" + strValue);
             return true;
         }},
        {"--flag", nullptr,
         [&applied](const std::string& strValue) {
             // A flag is given an empty value in these cases, so this records exactly "--flag".
             applied.push_back("--flag" + strValue);
             return true;
         }},
    };
    // The callbacks run during this call, so applied is filled in when it returns and shows the
    // order options were applied in.
    ProgramCommandLine commandLine = ReadProgramCommandLine(c.m_Arguments, options, c.m_eOperands);
    // Streams the error text so that a wrong action also shows why the reader decided as it did.
    EXPECT_EQ(commandLine.m_eAction, c.m_eAction) << commandLine.m_strError;
    EXPECT_EQ(applied, c.m_Applied);
    EXPECT_EQ(commandLine.m_Operands, c.m_Operands);
    EXPECT_EQ(commandLine.m_strError, c.m_strError);
}

// Names the case, not its bytes, in test listings.
void PrintTo(const ReadCase& testCase, std::ostream* pStream) {
    *pStream << testCase.m_pszName;
}

// Names each instance after its case instead of an index, so a failure points at its row.
INSTANTIATE_TEST_SUITE_P(ProgramOptions, ProgramOptionsTest, ::testing::ValuesIn(g_ReadCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// The line is the program name, a colon, the message and a pointer to --help, all on one line.
TEST(ProgramOptionsTest, UsageErrorLineNamesTheProgramAndPointsToHelp) {
    EXPECT_EQ(UsageErrorLine("tavrel-test", "unknown option '-x'"),
              "tavrel-test: unknown option '-x' (see --help)");
}

} // namespace
