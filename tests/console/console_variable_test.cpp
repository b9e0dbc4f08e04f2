// Console variable values as the host sees them: assignments through the primary table and the
// facet by position, bounds, the text buffer, and who is told about a change, in which order.
#include "tests/console/console_test.h"

#include "connect/library_connection.h"
#include "console/console_variable.h"
#include "plugin/tavrel_server_plugin.h"
#include "tools/host/console_by_position.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

// INF is the expected number for text beyond the float range. INT_MAX32 and INT_MIN32 are where
// integer conversion saturates.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr int32_t INT_MAX32 = std::numeric_limits<int32_t>::max();
constexpr int32_t INT_MIN32 = std::numeric_limits<int32_t>::min();

// One report of a change, as the variable's callback or the service's listener received it.
struct Change {
    std::string m_strListener; // "callback" or "service"
    void* m_pVariable;         // as received: the facet for the callback, the variable otherwise
    std::string m_strPreviousText;
    float m_flPreviousValue;
    std::string m_strTextDuringCall; // the variable's own text while the listener ran
    float m_flNumberDuringCall;
};

// Reports from both listeners, in arrival order. SetUp clears it.
std::vector<Change> g_Changes;
// Runs inside the callback after recording, for the re-entry test.
std::function<void(IConVar*)> g_AlsoOnChange;

// Installed as the variable's change callback. The facet converts back to the ConVar by
// static_cast, so the text and number recorded are the variable's state during the call.
// g_AlsoOnChange runs after recording, so a nested change is logged after this entry.
void RecordCallback(IConVar* pFacet, const char* pszPreviousText, float flPreviousValue) {
    auto* pVariable = static_cast<ConVar*>(pFacet);
    g_Changes.push_back({"callback", pFacet, pszPreviousText, flPreviousValue, pVariable->m_pszText,
                         pVariable->m_flNumber});
    if (g_AlsoOnChange) {
        g_AlsoOnChange(pFacet);
    }
}

// Installed as the service listener in SetUp. It reads text and number by position from the object
// it receives.
void RecordNotification(void* pVariable, const char* pszPreviousText, float flPreviousValue,
                        void*) {
    CConsoleObjectByPosition variable(pVariable);
    g_Changes.push_back({"service", pVariable, pszPreviousText, flPreviousValue, variable.Text(),
                         variable.Number()});
}

// A bound applies only when its flag is set; otherwise its float is ignored.
struct Bounds {
    bool m_bHasLower;
    float m_flLower;
    bool m_bHasUpper;
    float m_flUpper;
};

constexpr Bounds NO_BOUNDS{false, 0.0f, false, 0.0f};

Bounds Upper(float flUpper) {
    return {false, 0.0f, true, flUpper};
}

Bounds Lower(float flLower) {
    return {true, flLower, false, 0.0f};
}

// The arguments are not ordered, so Between(5, 1) makes crossed bounds, as two cases below use.
Bounds Between(float flLower, float flUpper) {
    return {true, flLower, true, flUpper};
}

class VariableTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        g_Changes.clear();
        g_AlsoOnChange = nullptr;
        // With this listener installed, a reported assignment is expected to reach both the
        // callback and the service.
        SetConsoleChangeListener(&RecordNotification, nullptr);
        // Counted after the base set-up, so leak checks compare only blocks made during the test.
        m_nLiveBlocksAtStart = Tier0_GetLiveBlockCount();
    }

    void TearDown() override {
        g_AlsoOnChange = nullptr;
        ConsoleTest::TearDown();
    }

    // Sets the variable up again, by position, with bounds and the recording callback.
    static void SetUpWith(ConVar& variable, const char* pszDefault, Bounds bounds,
                          uint32_t nFlags = 0) {
        // Set-up goes through the host's positional entry. It replaces name, default, flags, help,
        // bounds and callback on an already constructed variable.
        CConsoleObjectByPosition(&variable).SetUpVariable(
            "test_variable", pszDefault, nFlags, "test help", bounds.m_bHasLower, bounds.m_flLower,
            bounds.m_bHasUpper, bounds.m_flUpper,
            reinterpret_cast<HostVariableChangedCallback>(&RecordCallback));
    }

    // Room for a variable the test constructs and destroys itself.
    alignas(ConVar) unsigned char m_Storage[sizeof(ConVar)];
    int32_t m_nLiveBlocksAtStart = 0;

    // Reduces g_Changes to the sequence of listener names, for order checks.
    static std::vector<std::string> Listeners() {
        std::vector<std::string> listeners;
        for (const Change& change : g_Changes) {
            listeners.push_back(change.m_strListener);
        }
        return listeners;
    }
};

// --- Assignments by value: one case per rule ---

struct Outcome {
    // The expected stored text after the assignment.
    const char* m_pszText;
    float m_flNumber;
    int32_t m_nInteger;
    // Whether the callback and the service are both told. When false, neither is.
    bool m_bReported;
};

struct ValueCase {
    const char* m_pszLabel;
    const char* m_pszDefault;
    Bounds m_Bounds;
    uint32_t m_nFlags;
    // The assignment to perform by position, built by Text, Float or Integer below.
    std::function<void(const CConsoleObjectByPosition&)> m_Assign;
    Outcome m_Expected;
};

// Gives gtest the case label to print for failures.
void PrintTo(const ValueCase& value, std::ostream* pStream) {
    *pStream << value.m_pszLabel;
}

std::function<void(const CConsoleObjectByPosition&)> Text(const char* pszValue) {
    return
        [pszValue](const CConsoleObjectByPosition& variable) { variable.AssignFromText(pszValue); };
}

std::function<void(const CConsoleObjectByPosition&)> Float(float flValue) {
    return
        [flValue](const CConsoleObjectByPosition& variable) { variable.AssignFromFloat(flValue); };
}

std::function<void(const CConsoleObjectByPosition&)> Integer(int32_t nValue) {
    return
        [nValue](const CConsoleObjectByPosition& variable) { variable.AssignFromInteger(nValue); };
}

class Assignment : public VariableTest, public testing::WithParamInterface<ValueCase> {};

// The previous text and number are captured after set-up and before the assignment. Each report
// must carry exactly these values.
TEST_P(Assignment, StoresTextNumberAndIntegerAndReportsOnlyATextChange) {
    const ValueCase& value = GetParam();
    ConVar variable("test_variable", "0", 0, "test help");
    SetUpWith(variable, value.m_pszDefault, value.m_Bounds, value.m_nFlags);
    const std::string strPreviousText = variable.m_pszText;
    const float flPreviousNumber = variable.m_flNumber;

    value.m_Assign(CConsoleObjectByPosition(&variable));

    EXPECT_STREQ(variable.m_pszText, value.m_Expected.m_pszText);
    EXPECT_EQ(variable.m_flNumber, value.m_Expected.m_flNumber);
    EXPECT_EQ(variable.m_nInteger, value.m_Expected.m_nInteger);
    if (!value.m_Expected.m_bReported) {
        EXPECT_TRUE(g_Changes.empty());
        return;
    }
    ASSERT_EQ(Listeners(), (std::vector<std::string>{"callback", "service"}));
    for (const Change& change : g_Changes) {
        EXPECT_EQ(change.m_strPreviousText, strPreviousText) << change.m_strListener;
        EXPECT_EQ(change.m_flPreviousValue, flPreviousNumber) << change.m_strListener;
    }
}

// Examples: 15 over Upper(10) becomes "10.000000", while in-range text keeps its typing, as "7.50"
// does. "abc" reads as 0. Repeating the same text still reports, but a float or integer equal to
// the stored number does not: integer 2 against "2.7" changes nothing. Crossed Between(5, 1) tests
// the lower bound first, so 0 becomes 5 and 9 becomes 1. Integer 16777217 keeps its exact integer,
// while its float rounds to 16777216. Numeric-only leaves the text and reports nothing, yet still
// limits.
INSTANTIATE_TEST_SUITE_P(
    Rules, Assignment,
    testing::Values(
        ValueCase{"TextAboveTheUpperBoundIsRewritten",
                  "0",
                  Upper(10),
                  0,
                  Text("15"),
                  {"10.000000", 10.0f, 10, true}},
        ValueCase{"TextBelowTheLowerBoundIsRewritten",
                  "5",
                  Lower(5),
                  0,
                  Text("-3"),
                  {"5.000000", 5.0f, 5, true}},
        ValueCase{"TextWithinTheBoundsIsKeptAsTyped",
                  "0",
                  Between(0, 10),
                  0,
                  Text("7.50"),
                  {"7.50", 7.5f, 7, true}},
        ValueCase{"TextOnTheUpperBoundIsKeptAsTyped",
                  "0",
                  Between(0, 10),
                  0,
                  Text("10"),
                  {"10", 10.0f, 10, true}},
        ValueCase{"TextOnTheLowerBoundIsKeptAsTyped",
                  "5",
                  Between(0, 10),
                  0,
                  Text("0"),
                  {"0", 0.0f, 0, true}},
        ValueCase{"TextThatIsNoNumber", "1", NO_BOUNDS, 0, Text("abc"), {"abc", 0.0f, 0, true}},
        ValueCase{"TextFractionTruncates", "0", NO_BOUNDS, 0, Text("2.9"), {"2.9", 2.9f, 2, true}},
        // The first and last digits, where a number starts.
        ValueCase{"TextStartingWithNine", "0", NO_BOUNDS, 0, Text("9"), {"9", 9.0f, 9, true}},
        ValueCase{"TextStartingWithZero", "1", NO_BOUNDS, 0, Text("0.5"), {"0.5", 0.5f, 0, true}},
        ValueCase{"PointThenNine", "0", NO_BOUNDS, 0, Text(".9"), {".9", 0.9f, 0, true}},
        ValueCase{"NegativeFractionTruncatesTowardZero",
                  "0",
                  NO_BOUNDS,
                  0,
                  Text("-2.9"),
                  {"-2.9", -2.9f, -2, true}},
        ValueCase{"BlanksSignExponentAndTrailingText",
                  "0",
                  NO_BOUNDS,
                  0,
                  Text(" \t+1.5e2xyz"),
                  {" \t+1.5e2xyz", 150.0f, 150, true}},
        ValueCase{"HexadecimalIsNotRead", "0", NO_BOUNDS, 0, Text("0x1A"), {"0x1A", 0.0f, 0, true}},
        ValueCase{"CapitalHexadecimalIsNotRead",
                  "0",
                  NO_BOUNDS,
                  0,
                  Text("0X1A"),
                  {"0X1A", 0.0f, 0, true}},
        ValueCase{
            "InfinityWordIsNotANumber", "1", NO_BOUNDS, 0, Text("inf"), {"inf", 0.0f, 0, true}},
        ValueCase{"NanWordIsNotANumber", "1", NO_BOUNDS, 0, Text("nan"), {"nan", 0.0f, 0, true}},
        ValueCase{"LeadingPointIsANumber", "0", NO_BOUNDS, 0, Text("-.5"), {"-.5", -0.5f, 0, true}},
        ValueCase{"TextBeyondTheFloatRangeIsInfinite",
                  "0",
                  NO_BOUNDS,
                  0,
                  Text("1e39"),
                  {"1e39", INF, INT_MAX32, true}},
        ValueCase{"SameTextAgainIsReplacedAndReported",
                  "1",
                  NO_BOUNDS,
                  0,
                  Text("1"),
                  {"1", 1.0f, 1, true}},
        ValueCase{"FloatEqualToTheNumberChangesNothing",
                  "1",
                  NO_BOUNDS,
                  0,
                  Float(1.0f),
                  {"1", 1.0f, 1, false}},
        ValueCase{"FloatIsFormatted", "0", NO_BOUNDS, 0, Float(2.5f), {"2.500000", 2.5f, 2, true}},
        ValueCase{"FloatBeyondTheBoundItSitsOnIsReportedAgain",
                  "10",
                  Upper(10),
                  0,
                  Float(20.0f),
                  {"10.000000", 10.0f, 10, true}},
        ValueCase{"FloatWhoseTextJustFitsKeepsIt",
                  "0",
                  NO_BOUNDS,
                  0,
                  Float(-1e23f),
                  {"-99999997781963083612160.000000", -1e23f, INT_MIN32, true}},
        // Cut to the buffer, the "%f" text of these would name another number.
        ValueCase{"FloatOneCharacterTooWideTakesTheShortestTextOfItsValue",
                  "0",
                  NO_BOUNDS,
                  0,
                  Float(1e24f),
                  {"1e+24", 1e24f, INT_MAX32, true}},
        ValueCase{"HugeFloatNamesItsOwnValue",
                  "0",
                  NO_BOUNDS,
                  0,
                  Float(1e35f),
                  {"1e+35", 1e35f, INT_MAX32, true}},
        ValueCase{"HugeNegativeFloatNamesItsOwnValue",
                  "0",
                  NO_BOUNDS,
                  0,
                  Float(-3e38f),
                  {"-3e+38", -3e38f, INT_MIN32, true}},
        ValueCase{"LargestFloatNeedsEightDigits",
                  "0",
                  NO_BOUNDS,
                  0,
                  Float(FLT_MAX),
                  {"3.4028235e+38", FLT_MAX, INT_MAX32, true}},
        ValueCase{"HugeFloatThatNeedsNineDigits",
                  "0",
                  NO_BOUNDS,
                  0,
                  Float(1.15868025e32f),
                  {"1.15868025e+32", 1.15868025e32f, INT_MAX32, true}},
        ValueCase{"TextLimitedToAHugeBoundNamesTheBound",
                  "0",
                  Upper(1e35f),
                  0,
                  Text("1e36"),
                  {"1e+35", 1e35f, INT_MAX32, true}},
        ValueCase{"FloatBelowTheIntegerRangeSaturates",
                  "0",
                  NO_BOUNDS,
                  0,
                  Float(-3e9f),
                  {"-3000000000.000000", -3e9f, INT_MIN32, true}},
        ValueCase{"CrossedBoundsLowerFirst",
                  "3",
                  Between(5, 1),
                  0,
                  Float(0.0f),
                  {"5.000000", 5.0f, 5, true}},
        ValueCase{"CrossedBoundsUpperWhenNotBelowTheLower",
                  "3",
                  Between(5, 1),
                  0,
                  Float(9.0f),
                  {"1.000000", 1.0f, 1, true}},
        ValueCase{"IntegerEqualToTheIntegerChangesNothing",
                  "2.7",
                  NO_BOUNDS,
                  0,
                  Integer(2),
                  {"2.7", 2.7f, 2, false}},
        ValueCase{"IntegerBeyondTheBoundTakesTheBoundTruncated",
                  "0",
                  Between(0.5f, 10.5f),
                  0,
                  Integer(20),
                  {"10", 10.5f, 10, true}},
        ValueCase{"IntegerWithoutBoundsIsKeptExactly",
                  "0",
                  NO_BOUNDS,
                  0,
                  Integer(16777217),
                  {"16777217", 16777216.0f, 16777217, true}},
        ValueCase{"NumericOnlyTextChangesTheNumbersAlone",
                  "0",
                  NO_BOUNDS,
                  CONSOLE_FLAG_NUMERIC_ONLY,
                  Text("3"),
                  {"0", 3.0f, 3, false}},
        ValueCase{"NumericOnlyFloatChangesTheNumbersAlone",
                  "0",
                  NO_BOUNDS,
                  CONSOLE_FLAG_NUMERIC_ONLY,
                  Float(2.5f),
                  {"0", 2.5f, 2, false}},
        ValueCase{"NumericOnlyIntegerChangesTheNumbersAlone",
                  "0",
                  NO_BOUNDS,
                  CONSOLE_FLAG_NUMERIC_ONLY,
                  Integer(4),
                  {"0", 4.0f, 4, false}},
        ValueCase{"NumericOnlyStillLimits",
                  "0",
                  Upper(10),
                  CONSOLE_FLAG_NUMERIC_ONLY,
                  Text("15"),
                  {"0", 10.0f, 10, false}}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.m_pszLabel; });

// Float to integer: truncation, with the cases C++ leaves undefined fixed.
struct ConversionCase {
    // The float handed to ConsoleNumberToInteger.
    float m_flValue;
    // The integer expected back: truncated toward zero, or saturated outside the int32 range.
    int32_t m_nInteger;
};

class NumberToInteger : public testing::TestWithParam<ConversionCase> {};

// Each case converts one value. 2.9 gives 2, -2.9 gives -2, and NaN gives 0.
TEST_P(NumberToInteger, TruncatesAndSaturates) {
    EXPECT_EQ(ConsoleNumberToInteger(GetParam().m_flValue), GetParam().m_nInteger);
}

// 2147483520 is exact and converts unchanged. 2147483648.0f is 2^31, one past INT_MAX, so it
// saturates. -2^31 is exactly INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberToInteger,
    testing::Values(ConversionCase{2.9f, 2}, ConversionCase{-2.9f, -2}, ConversionCase{-0.5f, 0},
                    ConversionCase{2147483520.0f, 2147483520}, // the largest float below 2^31
                    ConversionCase{2147483648.0f, INT_MAX32},
                    ConversionCase{-2147483648.0f, INT_MIN32}, ConversionCase{-3e9f, INT_MIN32},
                    ConversionCase{INF, INT_MAX32}, ConversionCase{-INF, INT_MIN32},
                    ConversionCase{std::numeric_limits<float>::quiet_NaN(), 0}));

// LimitToRange returns false and leaves NaN as it was, because NaN falls below neither bound nor
// above either one.
TEST_F(VariableTest, NanFloatAlwaysProceedsAndGivesIntegerZero) {
    ConVar variable("test_variable", "1", 0, "");
    SetUpWith(variable, "1", Between(0, 10));
    const float flNan = std::numeric_limits<float>::quiet_NaN();
    float flLimited = flNan;
    EXPECT_FALSE(CConsoleObjectByPosition(&variable).LimitToRange(&flLimited));
    EXPECT_TRUE(std::isnan(flLimited));

    CConsoleObjectByPosition(&variable).AssignFromFloat(flNan);
    CConsoleObjectByPosition(&variable).AssignFromFloat(flNan);

    EXPECT_TRUE(std::isnan(variable.m_flNumber));
    EXPECT_EQ(variable.m_nInteger, 0);
    // Two NaN assignments, each told to two listeners, make 4 reports.
    EXPECT_EQ(g_Changes.size(), 4u) << "a NaN never equals, so both assignments report";
}

// --- Who is told, in which order, with what ---

TEST_F(VariableTest, CallbackThenServiceEachSeeThePreviousValueAndTheNewOneInPlace) {
    // The default 0.25 becomes the previous text and value that both listeners must see.
    ConVar variable("test_variable", "0", 0, "");
    SetUpWith(variable, "0.25", NO_BOUNDS);

    CConsoleObjectByPosition(&variable).AssignFromText("12.5");

    ASSERT_EQ(Listeners(), (std::vector<std::string>{"callback", "service"}));
    // The callback receives the IConVar facet, while the service receives the variable itself.
    EXPECT_EQ(g_Changes[0].m_pVariable, static_cast<IConVar*>(&variable)) << "the facet";
    EXPECT_STREQ(CConVarFacetByPosition(g_Changes[0].m_pVariable).ObjectName(), "test_variable");
    EXPECT_EQ(g_Changes[1].m_pVariable, static_cast<void*>(&variable));
    for (const Change& change : g_Changes) {
        EXPECT_EQ(change.m_strPreviousText, "0.25") << change.m_strListener;
        EXPECT_EQ(change.m_flPreviousValue, 0.25f) << change.m_strListener;
        EXPECT_EQ(change.m_strTextDuringCall, "12.5") << change.m_strListener;
        EXPECT_EQ(change.m_flNumberDuringCall, 12.5f) << change.m_strListener;
    }
}

// The nested assignment completes with both of its reports before the outer service report. That
// outer report still carries "1" and 1.0 after the buffer holds the longer nested text.
TEST_F(VariableTest, CallbackThatAssignsAgainRunsANestedChangeFirst) {
    ConVar variable("test_variable", "0", 0, "");
    SetUpWith(variable, "1", NO_BOUNDS);
    // The first change, to 5, sets 6 once; the nested one gets its own previous text and value.
    g_AlsoOnChange = [](IConVar* pFacet) {
        // The guard lets only the first callback assign. Otherwise each nested callback would
        // assign again.
        if (g_Changes.size() == 1) {
            CConVarFacetByPosition(pFacet).SetFromText("6 and a text long enough to need a buffer");
        }
    };

    CConsoleObjectByPosition(&variable).AssignFromText("5");

    ASSERT_EQ(Listeners(),
              (std::vector<std::string>{"callback", "callback", "service", "service"}));
    EXPECT_EQ(g_Changes[0].m_strPreviousText, "1");
    EXPECT_EQ(g_Changes[1].m_strPreviousText, "5");
    EXPECT_EQ(g_Changes[1].m_flPreviousValue, 5.0f);
    EXPECT_EQ(g_Changes[2].m_strPreviousText, "5");
    EXPECT_EQ(g_Changes[3].m_strPreviousText, "1") << "the outer change completes with its own";
    EXPECT_EQ(g_Changes[3].m_flPreviousValue, 1.0f);
    EXPECT_STREQ(variable.m_pszText, "6 and a text long enough to need a buffer");
    EXPECT_EQ(variable.m_flNumber, 6.0f);
}

// With the service gone, only the variable's own callback is told.
TEST_F(VariableTest, WithoutAServiceOnlyTheCallbackIsTold) {
    ConVar variable("test_variable", "0", 0, "");
    SetUpWith(variable, "0", NO_BOUNDS);
    ConnectService(false);

    CConsoleObjectByPosition(&variable).AssignFromInteger(3);

    EXPECT_EQ(Listeners(), std::vector<std::string>{"callback"});
    EXPECT_STREQ(variable.m_pszText, "3");
}

// ReplaceText reports the caller's 1.25 as the previous value instead of the stored number. Its
// source overlaps the current buffer, yet the result is "llo" and the report carries the whole
// "hello".
TEST_F(VariableTest, ReplaceTextByPositionTakesTheCallersPreviousValueAndMayReuseItsOwnText) {
    ConVar variable("test_variable", "hello", 0, "");
    SetUpWith(variable, "hello", NO_BOUNDS);

    // The new text is the tail of the current one.
    CConsoleObjectByPosition(&variable).ReplaceText(variable.m_pszText + 2, 1.25f);

    EXPECT_STREQ(variable.m_pszText, "llo");
    ASSERT_EQ(g_Changes.size(), 2u);
    EXPECT_EQ(g_Changes[1].m_strPreviousText, "hello");
    EXPECT_EQ(g_Changes[1].m_flPreviousValue, 1.25f);
}

// --- The text buffer ---

TEST_F(VariableTest, CapacityGrowsToExactlyWhatIsNeededAndIsKept) {
    // "0.1" with its terminator needs 4 bytes, and the constructor allocates exactly that.
    ConVar variable("test_variable", "0.1", 0, "");
    ASSERT_EQ(variable.m_nTextCapacity, 4);
    char* pFirstBuffer = variable.m_pszText;
    m_Calls.clear();

    // "123456789" needs 10 bytes. There is one allocation of exactly 10, then the old 4-byte block
    // is released.
    CConsoleObjectByPosition(&variable).AssignFromText("123456789");
    EXPECT_EQ(variable.m_nTextCapacity, 10);
    ASSERT_EQ(CallsAt(TIER0_ALLOCATE).size(), 1u);
    EXPECT_EQ(CallsAt(TIER0_ALLOCATE)[0].m_nSize, 10u);
    ASSERT_EQ(CallsAt(TIER0_RELEASE).size(), 1u);
    EXPECT_EQ(CallsAt(TIER0_RELEASE)[0].m_pBlock, static_cast<void*>(pFirstBuffer));

    m_Calls.clear();
    // "1" fits the 10-byte buffer, so the allocator is not touched and the capacity stays 10.
    CConsoleObjectByPosition(&variable).AssignFromText("1");
    EXPECT_EQ(variable.m_nTextCapacity, 10);
    EXPECT_STREQ(variable.m_pszText, "1");
    EXPECT_TRUE(m_Calls.empty());
}

TEST_F(VariableTest, AlternatingShortAndLongTextsStopsAllocatingOnceTheLongestWasHeld) {
    ConVar variable("test_variable", "0", 0, "");
    // 200 characters give a 201-byte buffer. Every later text fits it, including "2.500000" and
    // "-40", so the loop's 200 assignments call the allocator nowhere.
    const std::string strLongText(200, '7');
    CConsoleObjectByPosition object(&variable);
    object.AssignFromText(strLongText.c_str());
    m_Calls.clear();

    for (int i = 0; i < 50; ++i) {
        object.AssignFromText("1");
        object.AssignFromFloat(2.5f);
        object.AssignFromInteger(-40);
        object.AssignFromText(strLongText.c_str());
    }

    EXPECT_TRUE(m_Calls.empty()) << m_Calls.size() << " allocator calls";
    EXPECT_EQ(variable.m_nTextCapacity, 201);
}

// 5000 characters are too long for the stack copy of the previous text. The old block is kept
// until the listeners finish, and the live count shows it is released afterwards.
TEST_F(VariableTest, PreviousTextLongerThanTheStackCopyIsReportedWhole) {
    ConVar variable("test_variable", "0", 0, "");
    SetUpWith(variable, "0", NO_BOUNDS);
    const std::string strLongText(5000, 'x');
    CConsoleObjectByPosition(&variable).AssignFromText(strLongText.c_str());
    g_Changes.clear();

    CConsoleObjectByPosition(&variable).AssignFromText("short");

    ASSERT_EQ(g_Changes.size(), 2u);
    EXPECT_EQ(g_Changes[0].m_strPreviousText, strLongText);
    EXPECT_EQ(g_Changes[1].m_strPreviousText, strLongText);
    EXPECT_STREQ(variable.m_pszText, "short");
    // The capacity stays 5001, and the live count shows the variable ends with a single text
    // block.
    EXPECT_EQ(variable.m_nTextCapacity, 5001) << "the capacity never shrinks";
    EXPECT_EQ(Tier0_GetLiveBlockCount(), m_nLiveBlocksAtStart + 1);
}

// The previous text goes to the stack while it fits 1024 bytes with its terminator, and the new
// text then takes the variable's own buffer; a longer one keeps its buffer until the listeners
// are done, and the new text takes a fresh one.
struct PreviousTextCase {
    // Labels the case in test names.
    const char* m_pszLabel;
    // The length of the previous text, without its terminator.
    size_t m_nLength;
    // Whether "short" is expected to land in the buffer the previous text used.
    bool m_bSameBuffer;
};

void PrintTo(const PreviousTextCase& previous, std::ostream* pStream) {
    *pStream << previous.m_pszLabel;
}

class PreviousTextOfLength : public VariableTest,
                             public testing::WithParamInterface<PreviousTextCase> {};

// The buffer address is captured to see whether the new text reuses it, with the allocator log
// cleared just before the assignment.
TEST_P(PreviousTextOfLength, IsReportedWholeAndTheBufferKeptWhileItFitsTheStackCopy) {
    ConVar variable("test_variable", "0", 0, "");
    SetUpWith(variable, "0", NO_BOUNDS);
    const std::string strPrevious(GetParam().m_nLength, 'p');
    CConsoleObjectByPosition(&variable).AssignFromText(strPrevious.c_str());
    const char* pBuffer = variable.m_pszText;
    g_Changes.clear();
    m_Calls.clear();

    CConsoleObjectByPosition(&variable).AssignFromText("short");

    ASSERT_EQ(g_Changes.size(), 2u);
    EXPECT_EQ(g_Changes[0].m_strPreviousText, strPrevious);
    EXPECT_EQ(g_Changes[1].m_strPreviousText, strPrevious);
    EXPECT_STREQ(variable.m_pszText, "short");
    EXPECT_EQ(variable.m_pszText == pBuffer, GetParam().m_bSameBuffer);
    EXPECT_EQ(m_Calls.empty(), GetParam().m_bSameBuffer) << m_Calls.size() << " allocator calls";
}

// 1023 characters plus the terminator fill 1024 bytes and fit the stack copy. 1024 characters need
// 1025 and do not.
INSTANTIATE_TEST_SUITE_P(Lengths, PreviousTextOfLength,
                         testing::Values(PreviousTextCase{"LastThatFits", 1023, true},
                                         PreviousTextCase{"FirstTooLong", 1024, false}),
                         [](const testing::TestParamInfo<PreviousTextCase>& info) {
                             return info.param.m_pszLabel;
                         });

// The failed allocation of the larger buffer leaves the text, capacity 4, number and integer
// untouched, and nobody is told. The same assignment succeeds once allocation works again.
TEST_F(VariableTest, FailedBufferAllocationKeepsTheVariableAsItWasAndReportsNothing) {
    ConVar variable("test_variable", "0", 0, "");
    SetUpWith(variable, "1.5", NO_BOUNDS);
    char* pBuffer = variable.m_pszText;

    Tier0_FailNextAllocations(1);
    CConsoleObjectByPosition(&variable).AssignFromText("2.5 needs a larger buffer");

    EXPECT_EQ(variable.m_pszText, pBuffer);
    EXPECT_STREQ(variable.m_pszText, "1.5");
    EXPECT_EQ(variable.m_nTextCapacity, 4);
    EXPECT_EQ(variable.m_flNumber, 1.5f);
    EXPECT_EQ(variable.m_nInteger, 1);
    EXPECT_TRUE(g_Changes.empty());

    CConsoleObjectByPosition(&variable).AssignFromText("2.5 needs a larger buffer");
    EXPECT_STREQ(variable.m_pszText, "2.5 needs a larger buffer");
    EXPECT_EQ(g_Changes.size(), 2u);
}

// A failed allocation in the constructor leaves the caller's default array in place with capacity
// 0, while the number and integer are still read from it. The first assignment allocates 2 bytes
// for "1" and neither writes to nor releases that array.
TEST_F(VariableTest, FailedAllocationAtSetUpShowsTheDefaultTextUntilAnAssignmentFindsRoom) {
    static const char DEFAULT_TEXT[] = "4.5";
    Tier0_FailNextAllocations(1);
    auto* pVariable = new (&m_Storage) ConVar("test_variable", DEFAULT_TEXT, 0, "");
    EXPECT_EQ(pVariable->m_pszText, DEFAULT_TEXT) << "borrowed, not copied";
    EXPECT_EQ(pVariable->m_nTextCapacity, 0);
    EXPECT_EQ(pVariable->m_flNumber, 4.5f);
    EXPECT_EQ(pVariable->m_nInteger, 4);

    CConsoleObjectByPosition(pVariable).AssignFromText("1");
    EXPECT_STREQ(pVariable->m_pszText, "1");
    EXPECT_EQ(pVariable->m_nTextCapacity, 2);
    EXPECT_STREQ(DEFAULT_TEXT, "4.5");
    EXPECT_TRUE(CallsAt(TIER0_RELEASE).empty()) << "the borrowed text is not given back";

    // Destroy(false) releases only the 2-byte block, which brings the live count back to where it
    // started.
    CConsoleObjectByPosition(pVariable).Destroy(false);
    EXPECT_EQ(CallsAt(TIER0_RELEASE).size(), 1u);
    EXPECT_EQ(Tier0_GetLiveBlockCount(), m_nLiveBlocksAtStart);
}

// The default text a variable borrows after running out of memory is the caller's, never a block
// of the host allocator: setting the variable up again, or destroying it, must not give it back.
TEST_F(VariableTest, BorrowedDefaultTextNeverReachesTheAllocator) {
    // The first set-up copies "6" into a new block without releasing the borrowed array. The
    // second set-up fails to allocate, releases that copy and borrows again, so Destroy releases
    // nothing further.
    static const char DEFAULT_TEXT[] = "4.5";
    Tier0_FailNextAllocations(1);
    auto* pVariable = new (&m_Storage) ConVar("test_variable", DEFAULT_TEXT, 0, "");
    ASSERT_EQ(pVariable->m_pszText, DEFAULT_TEXT);

    SetUpWith(*pVariable, "6", NO_BOUNDS);
    EXPECT_STREQ(pVariable->m_pszText, "6");
    EXPECT_TRUE(CallsAt(TIER0_RELEASE).empty());
    char* pCopy = pVariable->m_pszText;

    Tier0_FailNextAllocations(1);
    SetUpWith(*pVariable, DEFAULT_TEXT, NO_BOUNDS);
    ASSERT_EQ(pVariable->m_pszText, DEFAULT_TEXT);
    CConsoleObjectByPosition(pVariable).Destroy(false);

    ASSERT_EQ(CallsAt(TIER0_RELEASE).size(), 1u);
    EXPECT_EQ(CallsAt(TIER0_RELEASE)[0].m_pBlock, static_cast<void*>(pCopy));
    EXPECT_EQ(Tier0_GetLiveBlockCount(), m_nLiveBlocksAtStart);
}

// An empty text still owns a block of one byte, which set-up again, a longer text and
// destruction each give back.
TEST_F(VariableTest, OneByteBufferOfAnEmptyTextIsGivenBack) {
    // Even "" gets a 1-byte block. Four blocks come in turn, and each is released once: at the
    // first set-up, at "x" (which needs 2 bytes), at the second set-up, and at destruction.
    auto* pVariable = new (&m_Storage) ConVar("test_variable", "", 0, "");
    ASSERT_EQ(pVariable->m_nTextCapacity, 1);
    std::vector<void*> buffers{pVariable->m_pszText};
    SetUpWith(*pVariable, "", NO_BOUNDS);
    buffers.push_back(pVariable->m_pszText);
    CConsoleObjectByPosition(pVariable).AssignFromText("x");
    buffers.push_back(pVariable->m_pszText);
    SetUpWith(*pVariable, "", NO_BOUNDS);
    ASSERT_EQ(pVariable->m_nTextCapacity, 1);
    buffers.push_back(pVariable->m_pszText);
    CConsoleObjectByPosition(pVariable).Destroy(false);

    std::vector<void*> released;
    for (const RecordedCall& call : CallsAt(TIER0_RELEASE)) {
        released.push_back(call.m_pBlock);
    }
    EXPECT_EQ(released, buffers);
    EXPECT_EQ(Tier0_GetLiveBlockCount(), m_nLiveBlocksAtStart);
}

TEST_F(VariableTest, SettingUpAgainGivesTheEarlierBufferBack) {
    ConVar variable("test_variable", "0", 0, "");
    char* pEarlier = variable.m_pszText;
    m_Calls.clear();

    // Set-up releases the constructor's block, allocates 3 bytes for "10" and tells no listener.
    SetUpWith(variable, "10", Between(0, 20));

    ASSERT_EQ(CallsAt(TIER0_RELEASE).size(), 1u);
    EXPECT_EQ(CallsAt(TIER0_RELEASE)[0].m_pBlock, static_cast<void*>(pEarlier));
    EXPECT_STREQ(variable.m_pszText, "10");
    EXPECT_EQ(variable.m_nTextCapacity, 3);
    EXPECT_EQ(variable.m_flNumber, 10.0f);
    EXPECT_TRUE(g_Changes.empty()) << "set-up tells nobody";
}

// The default 50 stays outside Between(0, 10); the bounds act only on assignments.
TEST_F(VariableTest, DefaultValueIsNotLimitedToTheBounds) {
    ConVar variable("test_variable", "0", 0, "");
    SetUpWith(variable, "50", Between(0, 10));
    EXPECT_STREQ(variable.m_pszText, "50");
    EXPECT_EQ(variable.m_flNumber, 50.0f);
}

// --- Destruction by position ---

TEST_F(VariableTest, DeletingEntryReleasesTheTextAndThenTheObject) {
    // Destroy(true) releases the text block first, then the object's own block.
    auto* pVariable = new (std::nothrow) ConVar("test_variable", "7", 0, "");
    ASSERT_NE(pVariable, nullptr);
    void* pText = pVariable->m_pszText;
    m_Calls.clear();

    CConsoleObjectByPosition(pVariable).Destroy(true);

    std::vector<RecordedCall> releases = CallsAt(TIER0_RELEASE);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].m_pBlock, pText);
    EXPECT_EQ(releases[1].m_pBlock, static_cast<void*>(pVariable));
    EXPECT_EQ(Tier0_GetLiveBlockCount(), m_nLiveBlocksAtStart);
}

// Destroy(false) releases only the text. Running the destructor again afterwards makes no second
// release call.
TEST_F(VariableTest, InPlaceEntryReleasesOnlyTheTextAndCanRunTwice) {
    auto* pVariable = new (&m_Storage) ConVar("test_variable", "7", 0, "");
    void* pText = pVariable->m_pszText;
    m_Calls.clear();

    CConsoleObjectByPosition(pVariable).Destroy(false);
    ASSERT_EQ(CallsAt(TIER0_RELEASE).size(), 1u);
    EXPECT_EQ(CallsAt(TIER0_RELEASE)[0].m_pBlock, pText);

    // The exit handler may still run after a host destroyed the object.
    pVariable->ConVar::~ConVar();
    EXPECT_EQ(CallsAt(TIER0_RELEASE).size(), 1u);
}

// --- Identity and facet ---

struct FacetCase {
    const char* m_pszLabel;
    std::function<void(const CConVarFacetByPosition&)> m_ThroughFacet;
    std::function<void(const CConsoleObjectByPosition&)> m_Directly;
};

void PrintTo(const FacetCase& facet, std::ostream* pStream) {
    *pStream << facet.m_pszLabel;
}

class Facet : public VariableTest, public testing::WithParamInterface<FacetCase> {};

// The facet setters write to m_pIdentity's variable. The reference variable gets the same value
// directly, and every stored field must match it.
TEST_P(Facet, SetterAssignsTheIdentityVariable) {
    ConVar variable("test_variable", "1", 0, "");
    ConVar identity("identity_variable", "1", 0, "");
    ConVar reference("reference_variable", "1", 0, "");
    variable.m_pIdentity = &identity;

    GetParam().m_ThroughFacet(CConVarFacetByPosition(CConsoleObjectByPosition(&variable).Facet()));
    GetParam().m_Directly(CConsoleObjectByPosition(&reference));

    EXPECT_STREQ(variable.m_pszText, "1") << "the variable itself is left alone";
    EXPECT_EQ(variable.m_flNumber, 1.0f);
    EXPECT_STREQ(identity.m_pszText, reference.m_pszText);
    EXPECT_EQ(identity.m_flNumber, reference.m_flNumber);
    EXPECT_EQ(identity.m_nInteger, reference.m_nInteger);
    EXPECT_STRNE(identity.m_pszText, "1");
}

INSTANTIATE_TEST_SUITE_P(
    Setters, Facet,
    testing::Values(
        FacetCase{"SetFromInteger",
                  [](const CConVarFacetByPosition& facet) { facet.SetFromInteger(12); },
                  [](const CConsoleObjectByPosition& object) { object.AssignFromInteger(12); }},
        FacetCase{"SetFromFloat",
                  [](const CConVarFacetByPosition& facet) { facet.SetFromFloat(2.5f); },
                  [](const CConsoleObjectByPosition& object) { object.AssignFromFloat(2.5f); }},
        FacetCase{"SetFromText",
                  [](const CConVarFacetByPosition& facet) { facet.SetFromText("-8.25"); },
                  [](const CConsoleObjectByPosition& object) { object.AssignFromText("-8.25"); }}),
    [](const testing::TestParamInfo<FacetCase>& info) { return info.param.m_pszLabel; });

// The name, help, flags and accepted mark come from the identity, and MergeFlags 0x40 lands there
// too. The assignment follows the variable's own flags, which are 0, so its text changes while the
// identity's stays "0".
TEST_F(VariableTest, IdentityOperationsActOnTheIdentityAndValueOperationsOnTheVariable) {
    ConVar variable("own_name", "0", 0, "own help");
    ConVar identity("identity_name", "0", CONSOLE_FLAG_NUMERIC_ONLY, "identity help");
    variable.m_pIdentity = &identity;
    CConsoleObjectByPosition object(&variable);
    CConVarFacetByPosition facet(object.Facet());

    EXPECT_STREQ(object.ObjectName(), "identity_name");
    EXPECT_STREQ(facet.ObjectName(), "identity_name");
    EXPECT_STREQ(object.ObjectHelp(), "identity help");
    EXPECT_TRUE(object.HasAnyFlag(CONSOLE_FLAG_NUMERIC_ONLY));
    EXPECT_TRUE(facet.HasAnyFlag(CONSOLE_FLAG_NUMERIC_ONLY));
    object.MergeFlags(0x40);
    EXPECT_EQ(identity.m_nFlagBits, CONSOLE_FLAG_NUMERIC_ONLY | 0x40);
    EXPECT_EQ(variable.m_nFlagBits, 0u);
    identity.m_bAcceptedByService = true;
    EXPECT_TRUE(object.WasAcceptedByService());

    // The variable's own flags decide: its text changes although the identity is numeric-only.
    object.AssignFromText("3");
    EXPECT_STREQ(variable.m_pszText, "3");
    EXPECT_STREQ(identity.m_pszText, "0");
}

// --- The module's two variables ---

TEST_F(VariableTest, EmptyVariableAnswersEmptyIgnoresItsFacetAndStillTakesPrimaryAssignments) {
    // The empty variable starts at "0", 0.0 and 0. It answers "" for help and name even after a
    // name is stored, and no flag mask ever tests true, not even after merges.
    CEmptyConVar empty;
    CConsoleObjectByPosition object(&empty);
    CConVarFacetByPosition facet(object.Facet());
    EXPECT_STREQ(empty.m_pszText, "0");
    EXPECT_EQ(empty.m_flNumber, 0.0f);
    EXPECT_EQ(empty.m_nInteger, 0);
    EXPECT_STREQ(object.ObjectHelp(), "");
    EXPECT_FALSE(object.ActsAsCommand());
    for (uint32_t nMask : {0x0u, 0x1u, 0x1000u, 0xFFFFFFFFu}) {
        object.MergeFlags(nMask);
        EXPECT_FALSE(object.HasAnyFlag(nMask)) << nMask;
        EXPECT_FALSE(facet.HasAnyFlag(nMask)) << nMask;
    }
    empty.m_pszObjectName = "named after all";
    EXPECT_STREQ(object.ObjectName(), "");
    EXPECT_STREQ(facet.ObjectName(), "");

    // The flag bits are cleared so that no merged bit can be what blocks the facet setters below.
    empty.m_nFlagBits = 0;
    facet.SetFromText("5");
    facet.SetFromFloat(5.0f);
    facet.SetFromInteger(5);
    EXPECT_STREQ(empty.m_pszText, "0");
    EXPECT_EQ(empty.m_flNumber, 0.0f);
    EXPECT_EQ(empty.m_nInteger, 0);
    EXPECT_TRUE(ServiceCalls().m_Notifications.empty());

    // The primary positional assignment still changes the text and notifies the service.
    object.AssignFromText("5");
    EXPECT_STREQ(empty.m_pszText, "5");
    EXPECT_EQ(ServiceCalls().m_Notifications, std::vector<void*>{&empty});
}

// The version variable is set up first and the empty one last, so the empty one heads the pending
// list and is registered first. The destroy calls then release the empty text before the version
// text. "0.1" gives a 4-byte buffer and the integer 0.
TEST_F(VariableTest, StartUpVariablesRegisterEmptyFirstAndGiveTheirTextsBackInReverse) {
    ConstructVersionVariable();
    ConstructEmptyVariable();
    ConVar& version = g_VersionVariable.Get();
    CEmptyConVar& empty = g_EmptyVariable.Get();
    EXPECT_STREQ(version.ObjectName(), "tavrel_version");
    EXPECT_STREQ(version.ObjectHelp(), "Tavrel Plugin Version");
    EXPECT_STREQ(version.m_pszText, "0.1");
    EXPECT_EQ(version.m_nTextCapacity, 4);
    EXPECT_EQ(version.m_flNumber, 0.1f);
    EXPECT_EQ(version.m_nInteger, 0);
    EXPECT_EQ(version.m_nFlagBits, 0u);

    RegisterConsoleObjects(0, nullptr);
    EXPECT_EQ(ServiceCalls().m_Registrations,
              (std::vector<void*>{static_cast<ConCommandBase*>(&empty),
                                  static_cast<ConCommandBase*>(&version)}));
    UnregisterConsoleObjects();

    void* pEmptyText = empty.m_pszText;
    void* pVersionText = version.m_pszText;
    m_Calls.clear();
    DestroyEmptyVariable();
    DestroyVersionVariable();
    std::vector<RecordedCall> releases = CallsAt(TIER0_RELEASE);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].m_pBlock, pEmptyText);
    EXPECT_EQ(releases[1].m_pBlock, pVersionText);
}

} // namespace
