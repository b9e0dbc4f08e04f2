// Math start-up: which variant lands in each table entry for a feature byte and the caller's
// permissions, the flags, the state before start-up, and the once-only guard.
#include "math/math_library.h"

#include "host/runtime_library.h"
#include "math/math_tables.h"
#include "math/math_variants.h"
#include "plugin/load_steps.h"
#include "tier0/tier0_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Mirrors the eight global routine entries, in the order CurrentTable and SetTable use. Equality
// and Describe both treat it as eight pointers laid end to end, so it must hold only these pointer
// members.
struct RoutineTable {
    ScalarMathRoutine m_pfnSquareRoot;
    ScalarMathRoutine m_pfnReciprocalSquareRoot;
    ScalarMathRoutine m_pfnReciprocalSquareRootEstimate;
    NormalizeReturningLengthRoutine m_pfnNormalizeReturningLength;
    NormalizeQuickRoutine m_pfnNormalizeQuick;
    InverseSquaredLengthRoutine m_pfnInverseSquaredLength;
    SineAndCosineRoutine m_pfnSineAndCosine;
    ScalarMathRoutine m_pfnCosine;

    bool operator==(const RoutineTable& other) const {
        // Compares raw bytes, which holds only while the struct has no padding; the static_assert
        // in Describe checks that its size is exactly eight pointers.
        return std::memcmp(this, &other, sizeof other) == 0;
    }
};

// Returns a copy, so a snapshot taken before a call still holds the old entries after start-up
// rewrites the globals.
RoutineTable CurrentTable() {
    return {g_pfnSquareRoot,
            g_pfnReciprocalSquareRoot,
            g_pfnReciprocalSquareRootEstimate,
            g_pfnNormalizeReturningLength,
            g_pfnNormalizeQuick,
            g_pfnInverseSquaredLength,
            g_pfnSineAndCosine,
            g_pfnCosine};
}

// Writes every entry, so a fixture can plant a complete table of non-default routines before
// start-up runs.
void SetTable(const RoutineTable& table) {
    g_pfnSquareRoot = table.m_pfnSquareRoot;
    g_pfnReciprocalSquareRoot = table.m_pfnReciprocalSquareRoot;
    g_pfnReciprocalSquareRootEstimate = table.m_pfnReciprocalSquareRootEstimate;
    g_pfnNormalizeReturningLength = table.m_pfnNormalizeReturningLength;
    g_pfnNormalizeQuick = table.m_pfnNormalizeQuick;
    g_pfnInverseSquaredLength = table.m_pfnInverseSquaredLength;
    g_pfnSineAndCosine = table.m_pfnSineAndCosine;
    g_pfnCosine = table.m_pfnCosine;
}

// Names the entries that differ, so a failure says which variant went astray.
std::string Describe(const RoutineTable& actual, const RoutineTable& expected) {
    // The order must match RoutineTable's members, because both the names and the copied entries
    // are indexed by the same position i.
    static const char* const ROUTINE_NAMES[] = {"SquareRoot",
                                                "ReciprocalSquareRoot",
                                                "ReciprocalSquareRootEstimate",
                                                "NormalizeReturningLength",
                                                "NormalizeQuick",
                                                "InverseSquaredLength",
                                                "SineAndCosine",
                                                "Cosine"};
    using Entry = void (*)();
    // If a member were added or padding appeared, the two memcpy calls below would no longer cover
    // the struct exactly, so the build stops here instead.
    static_assert(sizeof(RoutineTable) == 8 * sizeof(Entry), "eight pointers");
    Entry actualEntries[8];
    Entry expectedEntries[8];
    // Reads each member's bytes as a plain function pointer; the entries are only compared for
    // inequality, never called.
    std::memcpy(actualEntries, &actual, sizeof actualEntries);
    std::memcpy(expectedEntries, &expected, sizeof expectedEntries);
    std::string strText;
    for (int i = 0; i < 8; ++i) {
        if (actualEntries[i] != expectedEntries[i]) {
            strText += std::string(" ") + ROUTINE_NAMES[i];
        }
    }
    // Gives "none" when every entry matches, so a failure message still reads as a complete
    // sentence.
    return strText.empty() ? "none" : strText;
}

// The member order is the order CurrentFlags fills and the order of each case's m_ExpectedFlags
// initialiser: 3DNow!, feature bit 6, SSE, SSE2.
struct Flags {
    bool m_b3DNow;
    bool m_bFeatureBit6;
    bool m_bSSE;
    bool m_bSSE2;
};

Flags CurrentFlags() {
    return {g_bMath3DNowActive, g_bMathFeatureBit6Active, g_bMathSSEActive, g_bMathSSE2Active};
}

// Colour settings, which play no part in choosing the routines: the module's own at load.
constexpr float GAMMA = 2.2f;
constexpr float SOURCE_GAMMA = 2.2f;
constexpr float NO_BRIGHTNESS = 0.0f;
constexpr int32_t OVERBRIGHT_FACTOR = 2;

// The default table has no separate estimate routine: the estimate entry holds
// ReciprocalSquareRootDefault, as in the 3DNow! tables.
const RoutineTable DEFAULT_ROUTINES = {SquareRootDefault,           ReciprocalSquareRootDefault,
                                       ReciprocalSquareRootDefault, NormalizeReturningLengthDefault,
                                       NormalizeQuickDefault,       InverseSquaredLengthDefault,
                                       SineAndCosineDefault,        CosineDefault};

// Keeps the default sine and cosine; only the tables that include SSE variants change those two
// entries.
const RoutineTable ROUTINES_3DNOW = {SquareRoot3DNow,           ReciprocalSquareRoot3DNow,
                                     ReciprocalSquareRoot3DNow, NormalizeReturningLength3DNow,
                                     NormalizeQuick3DNow,       InverseSquaredLength3DNow,
                                     SineAndCosineDefault,      CosineDefault};

// NormalizeReturningLength stays at its default even under SSE, and the tables with SSE2 do the
// same.
const RoutineTable ROUTINES_SSE = {SquareRootSSE,
                                   ReciprocalSquareRootSSE,
                                   ReciprocalSquareRootEstimateSSE,
                                   NormalizeReturningLengthDefault,
                                   NormalizeQuickSSE,
                                   InverseSquaredLengthSSE,
                                   SineAndCosineSSE,
                                   CosineSSE};

// Identical to ROUTINES_SSE except the last two entries, which take the SSE2 sine and cosine.
const RoutineTable ROUTINES_SSE_AND_SSE2 = {SquareRootSSE,
                                            ReciprocalSquareRootSSE,
                                            ReciprocalSquareRootEstimateSSE,
                                            NormalizeReturningLengthDefault,
                                            NormalizeQuickSSE,
                                            InverseSquaredLengthSSE,
                                            SineAndCosineSSE2,
                                            CosineSSE2};

// Differs from DEFAULT_ROUTINES only in the sine and cosine entries.
const RoutineTable ROUTINES_SSE2_ONLY = {
    SquareRootDefault,           ReciprocalSquareRootDefault,
    ReciprocalSquareRootDefault, NormalizeReturningLengthDefault,
    NormalizeQuickDefault,       InverseSquaredLengthDefault,
    SineAndCosineSSE2,           CosineSSE2};

// The 3DNow! routines for the first six entries, combined with the SSE2 sine and cosine.
const RoutineTable ROUTINES_3DNOW_AND_SSE2 = {
    SquareRoot3DNow,           ReciprocalSquareRoot3DNow,
    ReciprocalSquareRoot3DNow, NormalizeReturningLength3DNow,
    NormalizeQuick3DNow,       InverseSquaredLength3DNow,
    SineAndCosineSSE2,         CosineSSE2};

// No entry holds its default: start-up must put every default back itself.
const RoutineTable NO_DEFAULT_ROUTINES = {SquareRoot3DNow,
                                          ReciprocalSquareRootSSE,
                                          ReciprocalSquareRootEstimateSSE,
                                          NormalizeReturningLength3DNow,
                                          NormalizeQuickSSE,
                                          InverseSquaredLengthSSE,
                                          SineAndCosineSSE2,
                                          CosineSSE};

// What the module held when it was mapped, captured before any test could run start-up.
struct InitialState {
    // The default member initialisers read the globals when g_InitialState is constructed during
    // this file's static initialisation, not when a test runs.
    RoutineTable m_Table = CurrentTable();
    bool m_bInitialized = g_bMathInitialized;
    Flags m_Flags = CurrentFlags();
    bool m_bTablesZero = IsZero(g_SineTable) && IsZero(g_SourceToCorrected) &&
                         IsZero(g_LinearToCorrected) && IsZero(g_SourceToLinear) &&
                         IsZero(g_LinearToFixedGamma) && IsZero(g_FixedGammaToLinear) &&
                         IsZero(g_LinearToSource) && IsZero(g_OverbrightToCorrected) &&
                         IsZero(g_OverbrightToCorrectedBytes);

    // Because table is a reference to an array, sizeof table covers the whole array. ZEROS is
    // static per instantiation, so large tables are not copied onto the stack.
    template <typename T, size_t N> static bool IsZero(const T (&table)[N]) {
        static const T ZEROS[N] = {};
        return std::memcmp(table, ZEROS, sizeof table) == 0;
    }
};

const InitialState g_InitialState;

// Reads only the stored snapshot, so the result does not depend on whether other tests have
// already run start-up.
TEST(MathLibraryBeforeStartUp, EntriesHoldDefaultsFlagsAreFalseAndTablesAreZero) {
    EXPECT_TRUE(g_InitialState.m_Table == DEFAULT_ROUTINES)
        << "differs in:" << Describe(g_InitialState.m_Table, DEFAULT_ROUTINES);
    EXPECT_FALSE(g_InitialState.m_bInitialized);
    EXPECT_FALSE(g_InitialState.m_Flags.m_b3DNow);
    EXPECT_FALSE(g_InitialState.m_Flags.m_bFeatureBit6);
    EXPECT_FALSE(g_InitialState.m_Flags.m_bSSE);
    EXPECT_FALSE(g_InitialState.m_Flags.m_bSSE2);
    EXPECT_TRUE(g_InitialState.m_bTablesZero);
}

// Every test starts as if the module had just been mapped, but with the table and the flags
// holding the opposite of what it expects, so that nothing passes by being left alone.
class MathStartUpTest : public testing::Test {
protected:
    void SetUp() override {
        // Clearing the guard is what lets each test run start-up again; without it,
        // InitMathLibrary would leave everything as the previous test set it.
        g_bMathInitialized = false;
        SetTable(NO_DEFAULT_ROUTINES);
        // Every flag starts true, so a case that expects false proves that start-up cleared it.
        g_bMath3DNowActive = g_bMathFeatureBit6Active = g_bMathSSEActive = g_bMathSSE2Active = true;
        // Only these two tables are zeroed because they are the two whose entries the selection
        // test checks afterwards.
        std::memset(g_SineTable, 0, sizeof g_SineTable);
        std::memset(g_LinearToCorrected, 0, sizeof g_LinearToCorrected);
        // Resets the counters, so each test's query count starts at zero.
        Tier0_ResetCounts();
    }
    // Restores the detected feature byte, so code running after the test does not see a byte that
    // a case planted.
    void TearDown() override { Tier0_SetFeatureBits(Tier0_DetectFeatureBits()); }
};

struct SelectionCase {
    const char* m_pszName;
    uint8_t m_nFeatureBits;
    bool m_bAllow3DNow, m_bAllowSSE, m_bAllowSSE2, m_bAllowFeatureBit6;
    RoutineTable m_Expected;
    Flags m_ExpectedFlags; // 3DNow!, feature bit 6, SSE, SSE2
};

// The cases show how flags and table differ. For example, 0x28 sets a flag for both SSE and 3DNow!
// but installs the SSE table, while 0x38 with SSE disallowed gives the 3DNow! table with SSE2 sine
// and cosine. 0x87 is the complement of 0x78 within a byte, so it sets none of the bits that 0x78
// sets, and the defaults stay.
const SelectionCase SELECTION_CASES[] = {
    {"EverythingReportedNothingAllowed",
     0x78,
     false,
     false,
     false,
     false,
     DEFAULT_ROUTINES,
     {false, false, false, false}},
    {"NothingReported",
     0x00,
     true,
     true,
     true,
     true,
     DEFAULT_ROUTINES,
     {false, false, false, false}},
    {"OnlyUntestedBits",
     0x87,
     true,
     true,
     true,
     true,
     DEFAULT_ROUTINES,
     {false, false, false, false}},
    {"SSE3DNowAndSSE2",
     0x38,
     true,
     true,
     true,
     true,
     ROUTINES_SSE_AND_SSE2,
     {true, false, true, true}},
    {"EverythingReportedAndAllowed",
     0x78,
     true,
     true,
     true,
     true,
     ROUTINES_SSE_AND_SSE2,
     {true, true, true, true}},
    {"Only3DNow", 0x20, true, true, true, true, ROUTINES_3DNOW, {true, false, false, false}},
    {"All3DNowAllowedOnly",
     0x38,
     true,
     false,
     false,
     false,
     ROUTINES_3DNOW,
     {true, false, false, false}},
    {"SSE2WithoutSSE",
     0x10,
     false,
     false,
     true,
     false,
     ROUTINES_SSE2_ONLY,
     {false, false, false, true}},
    {"SSE2ReportedAlone",
     0x10,
     true,
     true,
     true,
     true,
     ROUTINES_SSE2_ONLY,
     {false, false, false, true}},
    {"SSEWithoutPermission",
     0x08,
     true,
     false,
     true,
     true,
     DEFAULT_ROUTINES,
     {false, false, false, false}},
    {"SSEAlone", 0x08, true, true, true, true, ROUTINES_SSE, {false, false, true, false}},
    {"SSEOverrides3DNow", 0x28, true, true, true, true, ROUTINES_SSE, {true, false, true, false}},
    {"SSEAndSSE2",
     0x18,
     false,
     true,
     true,
     false,
     ROUTINES_SSE_AND_SSE2,
     {false, false, true, true}},
    {"3DNowAndSSE2WithoutSSE",
     0x38,
     true,
     false,
     true,
     false,
     ROUTINES_3DNOW_AND_SSE2,
     {true, false, false, true}},
    {"FeatureBit6Only",
     0x40,
     true,
     true,
     true,
     true,
     DEFAULT_ROUTINES,
     {false, true, false, false}},
    {"FeatureBit6NotAllowed",
     0x40,
     true,
     true,
     true,
     false,
     DEFAULT_ROUTINES,
     {false, false, false, false}},
};

// Without this overload, gtest would print a failing parameter as raw bytes instead of the case
// name.
void PrintTo(const SelectionCase& c, std::ostream* pStream) {
    *pStream << c.m_pszName;
}

class MathSelectionTest : public MathStartUpTest,
                          public testing::WithParamInterface<SelectionCase> {};

TEST_P(MathSelectionTest, ChoosesVariantsAndFlagsFromFeatureByteAndPermissions) {
    const SelectionCase& c = GetParam();
    // Plants the case's feature byte, which start-up reads through its one query.
    Tier0_SetFeatureBits(c.m_nFeatureBits);

    // The colour arguments are the same in every case, so only the byte and the four permissions
    // vary.
    InitMathLibrary(GAMMA, SOURCE_GAMMA, NO_BRIGHTNESS, OVERBRIGHT_FACTOR, c.m_bAllow3DNow,
                    c.m_bAllowSSE, c.m_bAllowSSE2, c.m_bAllowFeatureBit6);

    const RoutineTable actual = CurrentTable();
    EXPECT_TRUE(actual == c.m_Expected) << "differs in:" << Describe(actual, c.m_Expected);
    EXPECT_EQ(g_bMath3DNowActive, c.m_ExpectedFlags.m_b3DNow);
    EXPECT_EQ(g_bMathFeatureBit6Active, c.m_ExpectedFlags.m_bFeatureBit6);
    EXPECT_EQ(g_bMathSSEActive, c.m_ExpectedFlags.m_bSSE);
    EXPECT_EQ(g_bMathSSE2Active, c.m_ExpectedFlags.m_bSSE2);
    EXPECT_TRUE(g_bMathInitialized);
    // Exactly one query per start-up. The later test shows that calls after the first make none.
    EXPECT_EQ(Tier0_GetFeatureQueryCount(), 1u);
    // The tables are built whatever the selection.
    EXPECT_EQ(g_SineTable[64], 1.0f);
    // SetUp zeroed both of these tables, so the expected values show that start-up wrote them
    // again.
    EXPECT_EQ(g_LinearToCorrected[1023], 255);
}

INSTANTIATE_TEST_SUITE_P(FeatureBytes, MathSelectionTest, testing::ValuesIn(SELECTION_CASES),
                         [](const testing::TestParamInfo<SelectionCase>& info) {
                             // gtest requires each generated name to be unique and made only of
                             // letters, digits and underscores, so every m_pszName must keep that
                             // form.
                             return std::string(info.param.m_pszName);
                         });

// Copies the array's N elements into a vector, so the snapshot keeps its own values when the
// global is rewritten.
template <typename T, size_t N> std::vector<T> Copy(const T (&table)[N]) {
    return std::vector<T>(table, table + N);
}

// The default initialisers copy all nine tables at construction. The comparison is exact, element
// by element, including the float tables.
struct TablesSnapshot {
    std::vector<float> m_Sine = Copy(g_SineTable);
    std::vector<uint8_t> m_SourceToCorrected = Copy(g_SourceToCorrected);
    std::vector<int32_t> m_LinearToCorrected = Copy(g_LinearToCorrected);
    std::vector<float> m_SourceToLinear = Copy(g_SourceToLinear);
    std::vector<float> m_LinearToFixedGamma = Copy(g_LinearToFixedGamma);
    std::vector<float> m_FixedGammaToLinear = Copy(g_FixedGammaToLinear);
    std::vector<int32_t> m_LinearToSource = Copy(g_LinearToSource);
    std::vector<float> m_Overbright = Copy(g_OverbrightToCorrected);
    std::vector<uint8_t> m_OverbrightBytes = Copy(g_OverbrightToCorrectedBytes);

    bool operator==(const TablesSnapshot& o) const {
        return m_Sine == o.m_Sine && m_SourceToCorrected == o.m_SourceToCorrected &&
               m_LinearToCorrected == o.m_LinearToCorrected &&
               m_SourceToLinear == o.m_SourceToLinear &&
               m_LinearToFixedGamma == o.m_LinearToFixedGamma &&
               m_FixedGammaToLinear == o.m_FixedGammaToLinear &&
               m_LinearToSource == o.m_LinearToSource && m_Overbright == o.m_Overbright &&
               m_OverbrightBytes == o.m_OverbrightBytes;
    }
};

TEST_F(MathStartUpTest, LaterCallsChangeNothingAndDoNotQueryTheProcessor) {
    // The first start-up after SetUp cleared the guard; this byte's table and flags become the
    // baseline.
    Tier0_SetFeatureBits(0x38);
    StartMathLibraryAtLoad();
    const RoutineTable table = CurrentTable();
    const Flags flags = CurrentFlags();
    const TablesSnapshot tables;

    // Another processor, other permissions, other colour arguments: all ignored.
    Tier0_SetFeatureBits(0x60);
    // Resets the counters after the first start-up, so the zero checked below counts only the two
    // later calls.
    Tier0_ResetCounts();
    // Each argument differs from the first start-up, and the call after this one differs again, so
    // any argument that still took effect would change the table, the flags or the tables.
    InitMathLibrary(4.0f, 1.8f, 2.0f, 4, true, false, false, true);
    InitMathLibrary(1.0f, 1.0f, 0.5f, 0, false, false, false, false);

    EXPECT_EQ(Tier0_GetFeatureQueryCount(), 0u);
    const RoutineTable after = CurrentTable();
    EXPECT_TRUE(after == table) << "differs in:" << Describe(after, table);
    EXPECT_EQ(g_bMath3DNowActive, flags.m_b3DNow);
    EXPECT_EQ(g_bMathFeatureBit6Active, flags.m_bFeatureBit6);
    EXPECT_EQ(g_bMathSSEActive, flags.m_bSSE);
    EXPECT_EQ(g_bMathSSE2Active, flags.m_bSSE2);
    EXPECT_TRUE(g_bMathInitialized);
    // A fresh snapshot taken now must match the one taken right after the first start-up.
    EXPECT_TRUE(TablesSnapshot() == tables);
}

} // namespace
