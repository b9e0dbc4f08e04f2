// Cutting a child's output into lines as it arrives, in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tools/output_lines.h"

namespace {

using Strings = std::vector<std::string>;

// One buffer handed to TakeOutputLine. m_bEnded says the child's output is over, so a tail with no
// line break is given out as the last line instead of being kept.
struct OutputCase {
    const char* m_pszName;
    std::string m_strPending;
    bool m_bEnded;
    Strings m_Lines;           // taken in order until no line is ready
    std::string m_strLeftOver; // what waits for the rest of its line
};

// Each row is traced by the test. For "a\r\nb\n" the first take gives "a" with the \r dropped and
// leaves "b\n", the second gives "b" and leaves "", and the third returns false.
const OutputCase g_OutputCases[] = {
    {"WholeLinesLeaveNothing", "a\nb\n", false, {"a", "b"}, ""},
    {"PartLineWaitsForItsBreak", "a\nhal", false, {"a"}, "hal"},
    {"BothLineBreaksAreTaken", "a\r\nb\n", false, {"a", "b"}, ""},
    {"LoneCarriageReturnStays", "a\rb\n", false, {"a\rb"}, ""},
    {"EmptyLinesCount", "\n\r\n", false, {"", ""}, ""},
    {"UnendedTailIsTheLastLine", "a\ntail", true, {"a", "tail"}, ""},
    {"NothingAfterTheEnd", "", true, {}, ""},
};

class OutputLinesTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputLinesTest, TakesEachReadyLine) {
    const OutputCase& c = GetParam();
    std::string strPending = c.m_strPending;
    Strings lines;
    // The sentinel shows that a false return leaves the out parameter alone. It is put back after
    // each line, so the last check sees only the final failed call.
    std::string strLine = "untouched";
    while (TakeOutputLine(&strPending, c.m_bEnded, &strLine)) {
        lines.push_back(strLine);
        strLine = "untouched";
    }
    EXPECT_EQ(lines, c.m_Lines);
    EXPECT_EQ(strPending, c.m_strLeftOver);
    EXPECT_EQ(strLine, "untouched");
}

INSTANTIATE_TEST_SUITE_P(OutputLines, OutputLinesTest, ::testing::ValuesIn(g_OutputCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

} // namespace
