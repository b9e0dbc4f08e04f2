// The escape-conversion tables as the start-up routine builds them, and the matching rules of
// each class.
#include "runtime/char_conversion.h"

#include "plugin/module_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The label names the case; the character is what a match yields, and the length is how many input
// bytes it used, with 0 and 0 meaning no match.
struct MatchCase {
    const char* m_pszLabel;
    std::string m_strInput;
    char m_cCharacter;
    int32_t m_nLength;
};

void PrintTo(const MatchCase& match, std::ostream* pStream) {
    *pStream << match.m_pszLabel;
}

// Names each case by its label, since many inputs are control or high bytes.
std::string TestName(const testing::TestParamInfo<MatchCase>& info) {
    return info.param.m_pszLabel;
}

// The length is always written, so it starts as something no match yields.
void ExpectMatch(CUtlCharConversion& table, const MatchCase& match) {
    int32_t nLength = -1;
    EXPECT_EQ(table.MatchReplacement(match.m_strInput.c_str(), &nLength), match.m_cCharacter);
    EXPECT_EQ(nLength, match.m_nLength);
}

// The module's tables are built before each case through the same start-up routine the module
// uses.
class ModuleTables : public testing::Test {
protected:
    void SetUp() override { StartModuleObjects(); }
};

class CStringEscapes : public ModuleTables, public testing::WithParamInterface<MatchCase> {};

// The C-string table looks only at the first byte, so "nx" matches '\n' with a length of 1.
TEST_P(CStringEscapes, FirstByteDecides) {
    ExpectMatch(g_CStringEscapeTable.Get(), GetParam());
}

// Matching is case-sensitive ("N" fails), and an empty input or a first byte of 128 or above
// matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CStringEscapes,
    testing::Values(MatchCase{"LetterN", "n", '\n', 1}, MatchCase{"LetterNThenMore", "nx", '\n', 1},
                    MatchCase{"LetterT", "t", '\t', 1}, MatchCase{"LetterV", "v", '\v', 1},
                    MatchCase{"LetterB", "b", '\b', 1}, MatchCase{"LetterR", "r", '\r', 1},
                    MatchCase{"LetterF", "f", '\f', 1}, MatchCase{"LetterA", "a", '\a', 1},
                    MatchCase{"Backslash", "\\", '\\', 1}, MatchCase{"Question", "?", '?', 1},
                    MatchCase{"Apostrophe", "'", '\'', 1}, MatchCase{"DoubleQuote", "\"x", '"', 1},
                    MatchCase{"LetterX", "x", 0, 0}, MatchCase{"Empty", "", 0, 0},
                    MatchCase{"CapitalN", "N", 0, 0}, MatchCase{"Byte128", "\x80", 0, 0},
                    MatchCase{"Byte254", "\xfe", 0, 0}, MatchCase{"Byte255", "\xff", 0, 0}),
    TestName);

class NoEscapes : public ModuleTables, public testing::WithParamInterface<MatchCase> {};

// The table's single pair has an empty replacement, so no input matches, not even its own mark.
TEST_P(NoEscapes, NothingMatches) {
    ExpectMatch(g_NoEscapeTable.Get(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Inputs, NoEscapes,
                         testing::Values(MatchCase{"Delete", "\x7f", 0, 0},
                                         MatchCase{"Empty", "", 0, 0},
                                         MatchCase{"LetterN", "n", 0, 0},
                                         MatchCase{"DoubleQuote", "\"", 0, 0}),
                         TestName);

TEST_F(ModuleTables, HoldTheirEscapeDelimiterAndPairs) {
    CUtlCStringConversion& escapes = g_CStringEscapeTable.Get();
    CUtlNoEscConversion& noEscape = g_NoEscapeTable.Get();
    EXPECT_EQ(escapes.GetEscapeMark(), '\\');
    // The no-escape table's mark is 0x7f, which is also its one converted character.
    EXPECT_EQ(noEscape.GetEscapeMark(), '\x7f');
    EXPECT_STREQ(escapes.GetDelimiterText(), "\"");
    EXPECT_EQ(escapes.GetDelimiterTextLength(), 1);
    EXPECT_EQ(noEscape.GetDelimiterTextLength(), 1);
    EXPECT_EQ(escapes.GetLongestReplacement(), 1);
    // Zero, because the only replacement in the no-escape table is empty.
    EXPECT_EQ(noEscape.GetLongestReplacement(), 0);
    ASSERT_EQ(escapes.GetPairCount(), 11);
    // Converted characters keep the order in which the pairs were given.
    EXPECT_EQ(std::string(escapes.GetConvertedChars(), 11), "\n\t\v\b\r\f\a\\?'\"");
    ASSERT_EQ(noEscape.GetPairCount(), 1);
    EXPECT_EQ(noEscape.GetConvertedChars()[0], '\x7f');
    EXPECT_STREQ(escapes.GetReplacement('\n').m_pszReplacement, "n");
    // A character with no pair has a null replacement.
    EXPECT_EQ(escapes.GetReplacement('x').m_pszReplacement, nullptr);
    EXPECT_EQ(noEscape.GetReplacement(0x7f).m_nLength, 0);
    EXPECT_STREQ(noEscape.GetReplacement(0x7f).m_pszReplacement, "");
}

// The base class compares the whole input with each replacement.
class WholeTextMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(WholeTextMatch, OverTheQuotedStringPairs) {
    // Built from the same eleven pairs as the C-string table, so only the matching rule differs
    // between the two.
    CUtlCharConversion table('\\', "\"", 11, CStringEscapePairs);
    ExpectMatch(table, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Inputs, WholeTextMatch,
                         testing::Values(MatchCase{"LetterN", "n", '\n', 1},
                                         MatchCase{"LetterNThenMore", "nx", 0, 0},
                                         MatchCase{"DoubleQuote", "\"", '"', 1},
                                         MatchCase{"Empty", "", 0, 0},
                                         MatchCase{"LetterX", "x", 0, 0}),
                         TestName);

// All three pairs still count, but x's entry now holds "bbb": "a" no longer matches, and the
// longest replacement is 3.
TEST(CharConversion, LaterPairForTheSameCharacterReplacesItsEntry) {
    const ConversionPair pairs[] = {{'x', "a"}, {'y', "c"}, {'x', "bbb"}};
    CUtlCharConversion table('\\', "'", 3, pairs);
    EXPECT_EQ(table.GetPairCount(), 3);
    EXPECT_EQ(std::string(table.GetConvertedChars(), 3), "xyx");
    EXPECT_EQ(table.GetLongestReplacement(), 3);
    ExpectMatch(table, {"Replaced", "a", 0, 0});
    ExpectMatch(table, {"Replacement", "bbb", 'x', 3});
    ExpectMatch(table, {"Other", "c", 'y', 1});
}

TEST(CharConversion, PairsOutsideTheTablesAreLeftOut) {
    std::vector<ConversionPair> pairs(300, ConversionPair{'q', "w"});
    // A character code outside the table and a null replacement: the two pairs that are dropped.
    pairs[0] = {'\xff', "z"};
    pairs[1] = {'e', nullptr};
    CUtlCStringConversion table('\\', "\"", static_cast<int32_t>(pairs.size()), pairs.data());
    // Only as many pairs as the tables hold are read, and the two unusable ones are dropped.
    EXPECT_EQ(table.GetPairCount(), CONVERSION_TABLE_SIZE - 2);
    // Every kept pair is 'q' to "w", so "w" yields 'q'.
    ExpectMatch(table, {"LastKept", "w", 'q', 1});
    ExpectMatch(table, {"Dropped", "z", 0, 0});

    // A negative count reads no pairs at all.
    CUtlCharConversion none('\\', "\"", -3, pairs.data());
    EXPECT_EQ(none.GetPairCount(), 0);
    ExpectMatch(none, {"Nothing", "w", 0, 0});
}

// The table by first letter holds only codes below 128, even for a pair that names a higher one.
TEST(CharConversion, FirstByteOf128OrAboveNeverMatchesByFirstLetter) {
    // The first two replacements begin with bytes of 128 or above, and the third begins just
    // below.
    const ConversionPair pairs[] = {{'x', "\x80"}, {'y', "\xfe"}, {'z', "\x7f"}};
    CUtlCStringConversion table('\\', "\"", 3, pairs);
    ExpectMatch(table, {"Byte128", "\x80", 0, 0});
    ExpectMatch(table, {"Byte254", "\xfe", 0, 0});
    ExpectMatch(table, {"Byte127", "\x7f", 'z', 1});
}

// A full table followed by filler: a read just before or after its entries finds text there, not
// an empty entry.
struct TableWithFiller {
    explicit TableWithFiller(const ConversionPair* pPairs)
        : m_Table('\\', "\"", CONVERSION_TABLE_SIZE, pPairs) {
        // The filler holds text, so reading it as an entry would not look empty.
        std::fill(std::begin(m_Filler), std::end(m_Filler), 'a');
    }
    CUtlCharConversion m_Table;
    // The size of one entry, so a read one entry past the table falls wholly inside the filler.
    char m_Filler[sizeof(ReplacementEntry)];
};

// A code outside 0 to 254 has an empty entry, and asking for one reads nothing beside the table.
TEST(CharConversion, CodeOutsideTheTableHasAnEmptyEntry) {
    const std::vector<ConversionPair> pairs(CONVERSION_TABLE_SIZE, ConversionPair{'a', "x"});
    const TableWithFiller held(pairs.data());
    // The first code past each end of the table.
    for (int32_t nCode : {-1, CONVERSION_TABLE_SIZE}) {
        const ReplacementEntry entry = held.m_Table.GetReplacement(nCode);
        EXPECT_EQ(entry.m_nLength, 0) << nCode;
        EXPECT_EQ(entry.m_pszReplacement, nullptr) << nCode;
    }
    // A code inside the table still finds its entry.
    EXPECT_STREQ(held.m_Table.GetReplacement('a').m_pszReplacement, "x");
}

} // namespace
