// The nine tables start-up builds, entry for entry against the generated reference, for the
// plug-in's arguments and for each argument that changes a derived value.
#include "math/math_tables.h"

#include "float_bits.h"
#include "host/runtime_library.h"
#include "math/math_library.h"
#include "math/math_variants.h"
#include "math_table_reference.h"
#include "plugin/load_steps.h"
#include "tier0/tier0_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace math_reference {

// This sits in the namespace of ColorTables, so gtest finds it by argument-dependent lookup and
// prints the argument set's name.
void PrintTo(const ColorTables& tables, std::ostream* pStream) {
    *pStream << tables.m_pszName;
}

} // namespace math_reference

namespace {

using math_reference::ColorTables;

std::string Describe(float flValue) {
    char szText[64];
    // Nine significant digits are enough to tell any two floats apart, and the hex bits show
    // differences such as the sign of zero.
    std::snprintf(szText, sizeof szText, "%.9g (0x%08X)", flValue, ToBits(flValue));
    return szText;
}

// Float tables are compared by bits against bit patterns; NaN matches any NaN.
bool Same(float flActual, uint32_t nExpectedBits) {
    // Float tables take this non-template overload, because a float with uint32_t bits cannot
    // deduce the single T of the template below.
    return std::isnan(FromBits(nExpectedBits)) ? std::isnan(flActual)
                                               : ToBits(flActual) == nExpectedBits;
}

std::string Difference(float flActual, uint32_t nExpectedBits) {
    return Describe(flActual) + ", expected " + Describe(FromBits(nExpectedBits));
}

// This covers tables whose entries and reference share one type, such as the byte table.
template <typename T> bool Same(T actual, T expected) {
    return actual == expected;
}

template <typename T> std::string Difference(T actual, T expected) {
    // std::to_string promotes uint8_t to int, so byte entries print as numbers, not characters.
    return std::to_string(actual) + ", expected " + std::to_string(expected);
}

// One failure per table, naming the first few entries that differ and how many do.
template <typename Actual, typename Expected, size_t N>
testing::AssertionResult MatchesReference(const char* pszTable, const Actual (&actual)[N],
                                          const Expected* pExpected) {
    // pExpected must hold at least N entries, where N comes from the table's array type.
    int nDiffering = 0;
    std::string strDetails;
    for (size_t i = 0; i < N; ++i) {
        // The count increments only for entries that differ, so nDiffering counts them all, while
        // only the first five add details.
        if (!Same(actual[i], pExpected[i]) && ++nDiffering <= 5) {
            strDetails += "\n  [" + std::to_string(i) + "] " + Difference(actual[i], pExpected[i]);
        }
    }
    if (nDiffering == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << pszTable << ": " << nDiffering << " of " << N << " entries differ" << strDetails;
}

void FillTablesWithGarbage() {
    // Every byte is set to 0xA5, not zero, so any entry the build leaves untouched fails instead
    // of matching a zero in the reference.
    std::memset(g_SineTable, 0xA5, sizeof g_SineTable);
    std::memset(g_SourceToCorrected, 0xA5, sizeof g_SourceToCorrected);
    std::memset(g_LinearToCorrected, 0xA5, sizeof g_LinearToCorrected);
    std::memset(g_SourceToLinear, 0xA5, sizeof g_SourceToLinear);
    std::memset(g_LinearToFixedGamma, 0xA5, sizeof g_LinearToFixedGamma);
    std::memset(g_FixedGammaToLinear, 0xA5, sizeof g_FixedGammaToLinear);
    std::memset(g_LinearToSource, 0xA5, sizeof g_LinearToSource);
    std::memset(g_OverbrightToCorrected, 0xA5, sizeof g_OverbrightToCorrected);
    std::memset(g_OverbrightToCorrectedBytes, 0xA5, sizeof g_OverbrightToCorrectedBytes);
}

void ExpectTablesMatch(const ColorTables& expected) {
    // The sine table is checked against one reference, whatever the argument set.
    EXPECT_TRUE(MatchesReference("g_SineTable", g_SineTable, math_reference::g_SineTable));
    EXPECT_TRUE(MatchesReference("g_SourceToCorrected", g_SourceToCorrected,
                                 expected.m_pSourceToCorrected));
    EXPECT_TRUE(MatchesReference("g_LinearToCorrected", g_LinearToCorrected,
                                 expected.m_pLinearToCorrected));
    EXPECT_TRUE(MatchesReference("g_SourceToLinear", g_SourceToLinear, expected.m_pSourceToLinear));
    EXPECT_TRUE(MatchesReference("g_LinearToFixedGamma", g_LinearToFixedGamma,
                                 expected.m_pLinearToFixedGamma));
    EXPECT_TRUE(MatchesReference("g_FixedGammaToLinear", g_FixedGammaToLinear,
                                 expected.m_pFixedGammaToLinear));
    EXPECT_TRUE(MatchesReference("g_LinearToSource", g_LinearToSource, expected.m_pLinearToSource));
    EXPECT_TRUE(MatchesReference("g_OverbrightToCorrected", g_OverbrightToCorrected,
                                 expected.m_pOverbrightToCorrected));
    EXPECT_TRUE(MatchesReference("g_OverbrightToCorrectedBytes", g_OverbrightToCorrectedBytes,
                                 expected.m_pOverbrightToCorrectedBytes));
}

class MathTablesTest : public testing::TestWithParam<ColorTables> {
protected:
    void SetUp() override {
        // The initialized flag is cleared together with the garbage fill, so each argument set
        // starts as if start-up had never run.
        g_bMathInitialized = false;
        FillTablesWithGarbage();
    }
};

// Through InitMathLibrary, so the arguments must also arrive in their order.
TEST_P(MathTablesTest, StartUpBuildsEveryEntryAsTheReference) {
    const ColorTables& expected = GetParam();
    // The float arguments come from stored bits, so they are exactly the values the reference
    // tables were built from.
    InitMathLibrary(FromBits(expected.m_nGamma), FromBits(expected.m_nSourceGamma),
                    FromBits(expected.m_nBrightness), expected.m_nOverbrightFactor, false, false,
                    false, false);
    ExpectTablesMatch(expected);
}

// One test is instantiated for each entry of g_ColorTables, named by m_pszName.
INSTANTIATE_TEST_SUITE_P(ArgumentSets, MathTablesTest,
                         testing::ValuesIn(math_reference::g_ColorTables),
                         [](const testing::TestParamInfo<ColorTables>& info) {
                             return std::string(info.param.m_pszName);
                         });

// Only 2 and 4 select an overbright range; every other factor means none.
TEST(MathOverbrightFactor, OnlyTwoAndFourScale) {
    struct Case {
        int32_t m_nFactor;
        float m_flAtOne;
        uint8_t m_nByteAtOne;
    };
    const Case cases[] = {{2, 0.5f, 128}, {4, 0.25f, 64}, {0, 1.0f, 255}, {1, 1.0f, 255},
                          {3, 1.0f, 255}, {8, 1.0f, 255}, {-2, 1.0f, 255}};
    for (const Case& c : cases) {
        // BuildColorTables is called directly, with only the overbright factor changing from case
        // to case.
        BuildColorTables(2.2f, 2.2f, 0.0f, c.m_nFactor);
        // Index 1024 is intensity 1. Factor 2 halves it to 0.5, or byte 128, and factor 4 quarters
        // it to 0.25, or byte 64.
        EXPECT_EQ(g_OverbrightToCorrected[1024], c.m_flAtOne) << "factor " << c.m_nFactor;
        EXPECT_EQ(g_OverbrightToCorrectedBytes[1024], c.m_nByteAtOne) << "factor " << c.m_nFactor;
        if (c.m_flAtOne == 1.0f) {
            // Past intensity 1 the unscaled curve only rises: every later entry is capped.
            for (int i = 1025; i < OVERBRIGHT_TABLE_SIZE; ++i) {
                // ASSERT ends the case at the first uncapped entry instead of reporting every
                // later index.
                ASSERT_EQ(g_OverbrightToCorrected[i], 1.0f)
                    << "factor " << c.m_nFactor << " [" << i << "]";
                ASSERT_EQ(g_OverbrightToCorrectedBytes[i], 255) << "factor " << c.m_nFactor;
            }
        }
    }
}

// The plug-in's load goes through this seam: the plug-in's arguments, every instruction set
// this processor reports.
TEST(MathStartUpAtLoad, UsesThePluginArgumentsAndThisProcessorsFeatures) {
    g_bMathInitialized = false;
    FillTablesWithGarbage();
    const uint8_t nFeatureBits = Tier0_DetectFeatureBits();
    // The detected bits are stored before loading, so the routine choices below follow this
    // processor.
    Tier0_SetFeatureBits(nFeatureBits);

    // Tables and routine choices are checked only after this single start-up call.
    StartMathLibraryAtLoad();

    ExpectTablesMatch(math_reference::g_ColorTables[0]);
    // The reference's first entry must be the plug-in's own argument set, or the table comparison
    // above checked the wrong expectations.
    ASSERT_STREQ(math_reference::g_ColorTables[0].m_pszName, "PluginArguments");
    // Every x86 processor that runs the host reports SSE and SSE2.
    EXPECT_TRUE(nFeatureBits & PROCESSOR_FEATURE_SSE);
    EXPECT_TRUE(nFeatureBits & PROCESSOR_FEATURE_SSE2);
    EXPECT_TRUE(g_bMathSSEActive);
    EXPECT_TRUE(g_bMathSSE2Active);
    // Square root and quick normalization use the SSE routines, while sine and cosine use the SSE2
    // variant.
    EXPECT_EQ(g_pfnSquareRoot, &SquareRootSSE);
    EXPECT_EQ(g_pfnNormalizeQuick, &NormalizeQuickSSE);
    EXPECT_EQ(g_pfnSineAndCosine, &SineAndCosineSSE2);
    // The flag must simply mirror the PROCESSOR_FEATURE_RECORDED_ONLY bit, whether set or clear.
    EXPECT_EQ(g_bMathFeatureBit6Active, (nFeatureBits & PROCESSOR_FEATURE_RECORDED_ONLY) != 0);
}

} // namespace
