// The variants themselves: exact results where the arithmetic is defined step by step (checked
// against the generated reference), error bounds where a processor estimate decides.
#include "math/math_variants.h"

#include "float_bits.h"
#include "math_routine_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace math_reference;

// The same bits, or both NaN: NaN payloads are the processor's business.
testing::AssertionResult SameFloat(float flActual, uint32_t nExpectedBits) {
    // When the expected pattern is a NaN, any NaN passes. Otherwise the raw bits must be equal, so
    // +0.0f against an expected -0.0f fails, although == would call the two equal.
    const float flExpected = FromBits(nExpectedBits);
    if (std::isnan(flExpected) ? std::isnan(flActual) : ToBits(flActual) == nExpectedBits) {
        return testing::AssertionSuccess();
    }
    // std::hex stays set on the message stream once inserted, so nExpectedBits after the second
    // "0x" also prints in hex.
    return testing::AssertionFailure()
           << std::hexfloat << flActual << " (0x" << std::hex << ToBits(flActual) << "), expected "
           << flExpected << " (0x" << nExpectedBits << ")";
}

testing::AssertionResult WithinRelativeError(double dblActual, double dblTruth, double dblBound) {
    // The error is relative, so a zero truth divides by zero. With a nonzero actual that gives
    // infinity; with both zero it gives 0/0, a NaN. Both fail the <= test below, so callers only
    // pass nonzero truths.
    const double dblError = std::fabs(dblActual - dblTruth) / std::fabs(dblTruth);
    if (dblError <= dblBound) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << dblActual << " against " << dblTruth
                                       << ": relative error " << dblError << " above " << dblBound;
}

double Length(const Vector3& v) {
    // Each float product is exact in double (24-bit mantissas give at most 48 bits), so only the
    // double sums and the square root round. This makes the reference length far finer than any
    // variant under test.
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

// Inputs spread over many binades, all normal, for the error bounds of the estimates.
std::vector<float> SpreadInputs() {
    // A fixed seed gives the same inputs on every run, so a failure can be reproduced.
    std::vector<float> values;
    uint32_t nState = 12345;
    // Exponents -60, -57, ..., 60 are 41 steps with 8 values each, 328 inputs in all. Mantissas
    // lie in [1, 4), and even the largest value, near 2^62, stays far inside the normal float
    // range.
    for (int nExponent = -60; nExponent <= 60; nExponent += 3) {
        for (int i = 0; i < 8; ++i) {
            nState = nState * 1664525u + 1013904223u;
            // nState >> 8 keeps 24 bits, and dividing by 2^24 maps them to [0, 1). Times 3 plus 1
            // spreads each mantissa across two binades.
            const float flMantissa = 1.0f + float(nState >> 8) / float(1u << 24) * 3.0f;
            values.push_back(std::ldexp(flMantissa, nExponent));
        }
    }
    return values;
}

std::vector<Vector3> SpreadVectors() {
    std::vector<Vector3> vectors;
    uint32_t nState = 777;
    auto next = [&nState] {
        nState = nState * 1664525u + 1013904223u;
        // nState >> 8 lies in [0, 2^24). Subtracting 2^23 centres it on zero, and dividing by 2^19
        // scales it to [-16, 16).
        return float(int32_t(nState >> 8) - (1 << 23)) / float(1 << 19); // about -16 to 16
    };
    // The loop rejects every vector shorter than 1, so the 200 kept vectors avoid the near-zero
    // lengths. The tiny vectors checked separately below cover those.
    while (vectors.size() < 200) {
        Vector3 v{next(), next(), next()};
        if (Length(v) >= 1.0) {
            vectors.push_back(v);
        }
    }
    return vectors;
}

// --- Default variants: defined exactly -----------------------------------------------------

TEST(MathDefaultVariants, ScalarRoutinesMatchReference) {
    for (const ScalarCase& c : g_DefaultScalarCases) {
        SCOPED_TRACE(testing::Message() << "x = " << FromBits(c.m_nX));
        // The expected values are bit patterns from the generated reference, so square root and
        // reciprocal square root must round exactly as the reference did.
        EXPECT_TRUE(SameFloat(SquareRootDefault(FromBits(c.m_nX)), c.m_nSquareRoot));
        EXPECT_TRUE(
            SameFloat(ReciprocalSquareRootDefault(FromBits(c.m_nX)), c.m_nReciprocalSquareRoot));
    }
}

TEST(MathDefaultVariants, VectorRoutinesMatchReference) {
    for (const VectorCase& c : g_DefaultVectorCases) {
        const Vector3 input{FromBits(c.m_In[0]), FromBits(c.m_In[1]), FromBits(c.m_In[2])};
        SCOPED_TRACE(testing::Message()
                     << "(" << input.x << ", " << input.y << ", " << input.z << ")");
        // Each normalization gets its own copy of the input, so both are held to the same
        // m_Normalized bits. The returning form and the quick form must therefore agree bit for
        // bit.
        Vector3 returning = input;
        EXPECT_TRUE(SameFloat(NormalizeReturningLengthDefault(returning), c.m_nLength));
        Vector3 quick = input;
        NormalizeQuickDefault(quick);
        for (int i = 0; i < 3; ++i) {
            // This indexes x, y and z as three consecutive floats in Vector3.
            EXPECT_TRUE(SameFloat((&returning.x)[i], c.m_Normalized[i])) << "component " << i;
            EXPECT_TRUE(SameFloat((&quick.x)[i], c.m_Normalized[i])) << "component " << i;
        }
        // The input is still unmodified here, because only the copies were normalized.
        EXPECT_TRUE(SameFloat(InverseSquaredLengthDefault(input), c.m_nInverseSquaredLength));
    }
}

TEST(MathDefaultVariants, SineAndCosineMatchReference) {
    for (const AngleCase& c : g_DefaultAngleCases) {
        SCOPED_TRACE(testing::Message() << "angle = " << FromBits(c.m_nAngle));
        // Both outputs start at +0.0f, so an output the routine never writes fails against any
        // expected value other than +0.
        float flSine = 0.0f;
        float flCosine = 0.0f;
        SineAndCosineDefault(FromBits(c.m_nAngle), &flSine, &flCosine);
        EXPECT_TRUE(SameFloat(flSine, c.m_nSine));
        EXPECT_TRUE(SameFloat(flCosine, c.m_nCosine));
        // The cosine-only routine must give exactly the cosine bits of the combined routine.
        EXPECT_TRUE(SameFloat(CosineDefault(FromBits(c.m_nAngle)), c.m_nCosine));
    }
}

// --- Polynomial sine and cosine: defined exactly, the same for SSE and SSE2 ---------------

struct PolynomialVariants {
    const char* m_pszName;
    SineAndCosineRoutine m_pfnSineAndCosine;
    ScalarMathRoutine m_pfnCosine;
};

// gtest finds this overload for the parameter, so failure output and listings show "SSE" or "SSE2"
// rather than the struct's raw bytes.
void PrintTo(const PolynomialVariants& variants, std::ostream* pStream) {
    *pStream << variants.m_pszName;
}

// Every TEST_P below runs once for each PolynomialVariants value in the instantiation further
// down.
class MathPolynomialTest : public testing::TestWithParam<PolynomialVariants> {};

TEST_P(MathPolynomialTest, MatchesReferenceBitForBit) {
    for (const PolynomialCase& c : g_PolynomialCases) {
        SCOPED_TRACE(testing::Message() << "angle = " << FromBits(c.m_nAngle) << " (0x" << std::hex
                                        << c.m_nAngle << ")");
        float flSine = 0.0f;
        float flCosine = 0.0f;
        GetParam().m_pfnSineAndCosine(FromBits(c.m_nAngle), &flSine, &flCosine);
        EXPECT_TRUE(SameFloat(flSine, c.m_nSine));
        EXPECT_TRUE(SameFloat(flCosine, c.m_nCosine));
        // The cosine-only result is checked against m_nCosineOnly, an expectation kept apart from
        // m_nCosine.
        EXPECT_TRUE(SameFloat(GetParam().m_pfnCosine(FromBits(c.m_nAngle)), c.m_nCosineOnly));
    }
}

TEST_P(MathPolynomialTest, NegatedAngleNegatesSineAndKeepsCosine) {
    for (const PolynomialCase& c : g_PolynomialCases) {
        SCOPED_TRACE(testing::Message() << "angle = " << FromBits(c.m_nAngle));
        float flSine = 0.0f;
        float flCosine = 0.0f;
        float flNegatedSine = 0.0f;
        float flNegatedCosine = 0.0f;
        GetParam().m_pfnSineAndCosine(FromBits(c.m_nAngle), &flSine, &flCosine);
        // XOR with 0x80000000u flips only the sign bit, so the negated angle is exact. An angle of
        // +0 becomes -0.
        GetParam().m_pfnSineAndCosine(FromBits(c.m_nAngle ^ 0x80000000u), &flNegatedSine,
                                      &flNegatedCosine);
        // Sine must be odd down to the bit: the same magnitude bits with the opposite sign bit.
        // Cosine must be bitwise even.
        EXPECT_EQ(ToBits(flNegatedSine), ToBits(flSine) ^ 0x80000000u);
        EXPECT_EQ(ToBits(flNegatedCosine), ToBits(flCosine));
        EXPECT_EQ(ToBits(GetParam().m_pfnCosine(FromBits(c.m_nAngle ^ 0x80000000u))),
                  ToBits(GetParam().m_pfnCosine(FromBits(c.m_nAngle))));
    }
}

// Never magnitude 1, and within the polynomial's own error of the true values.
TEST_P(MathPolynomialTest, StaysWithinThePolynomialsErrorOfTheTrueValues) {
    // The step is 2^-9. Every value from -20 to 20 in that step needs at most 14 significant bits,
    // so the float sum stays exact. The loop visits 20481 angles and ends exactly on 20.0.
    for (float flAngle = -20.0f; flAngle <= 20.0f; flAngle += 0.001953125f) {
        float flSine = 0.0f;
        float flCosine = 0.0f;
        GetParam().m_pfnSineAndCosine(flAngle, &flSine, &flCosine);
        // ASSERT stops at the first failing angle instead of reporting thousands. The tolerance is
        // absolute, because sine and cosine pass through zero, where a relative error is
        // undefined.
        ASSERT_LT(std::fabs(flSine - std::sin(double(flAngle))), 1.7e-4) << flAngle;
        ASSERT_LT(std::fabs(flCosine - std::cos(double(flAngle))), 1.7e-4) << flAngle;
        ASSERT_LT(std::fabs(GetParam().m_pfnCosine(flAngle) - std::cos(double(flAngle))), 1.7e-4)
            << flAngle;
        ASSERT_LT(std::fabs(flSine), 1.0f);
        ASSERT_LT(std::fabs(flCosine), 1.0f);
    }
}

// The name generator turns each parameter into a test-name suffix such as
// Variants/MathPolynomialTest.MatchesReferenceBitForBit/SSE2.
INSTANTIATE_TEST_SUITE_P(Variants, MathPolynomialTest,
                         testing::Values(PolynomialVariants{"SSE", SineAndCosineSSE, CosineSSE},
                                         PolynomialVariants{"SSE2", SineAndCosineSSE2, CosineSSE2}),
                         [](const testing::TestParamInfo<PolynomialVariants>& info) {
                             return std::string(info.param.m_pszName);
                         });

// --- SSE variants: estimates within the instruction set's documented bound -------------------

constexpr double SSE_ESTIMATE_BOUND = 1.5 / 4096.0; // 1.5 * 2^-12

TEST(MathSSEVariants, SquareRootIsCorrectlyRounded) {
    for (const ScalarCase& c : g_DefaultScalarCases) {
        // Unlike the SSE estimates, this square root must match the default variant's expected
        // bits exactly, the same table as in ScalarRoutinesMatchReference.
        EXPECT_TRUE(SameFloat(SquareRootSSE(FromBits(c.m_nX)), c.m_nSquareRoot))
            << "x = " << FromBits(c.m_nX);
    }
}

TEST(MathSSEVariants, ReciprocalSquareRootsStayWithinTheirBounds) {
    for (float flX : SpreadInputs()) {
        const double dblTruth = 1.0 / std::sqrt(double(flX));
        EXPECT_TRUE(WithinRelativeError(ReciprocalSquareRootEstimateSSE(flX), dblTruth,
                                        SSE_ESTIMATE_BOUND));
        // One Newton-Raphson step squares the estimate's error.
        EXPECT_TRUE(WithinRelativeError(ReciprocalSquareRootSSE(flX), dblTruth, 0x1p-20));
    }
}

TEST(MathSSEVariants, NormalizeQuickGivesUnitLength) {
    for (const Vector3& input : SpreadVectors()) {
        Vector3 v = input;
        NormalizeQuickSSE(v);
        // The quick SSE normalization must give unit length to within 2^-19. Its x component is
        // checked against the direction computed in double.
        EXPECT_TRUE(WithinRelativeError(Length(v), 1.0, 0x1p-19));
        EXPECT_TRUE(WithinRelativeError(v.x, input.x / Length(input), 0x1p-19));
    }
    // The bias of 2^-23 on the squared length shows where the length is tiny: 2^-24 + 2^-23.
    Vector3 tiny{0x1p-12f, 0.0f, 0.0f};
    NormalizeQuickSSE(tiny);
    // Worked through: the squared length is 2^-24 plus a bias of 2^-23, which is 3 * 2^-24. Its
    // square root is sqrt(3) * 2^-12, so x becomes 2^-12 / (sqrt(3) * 2^-12) = 1/sqrt(3).
    EXPECT_TRUE(WithinRelativeError(tiny.x, 1.0 / std::sqrt(3.0), 0x1p-19));
}

TEST(MathSSEVariants, InverseSquaredLengthStaysWithinTheEstimateBound) {
    for (const Vector3& v : SpreadVectors()) {
        const double dblSquared = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
        // The squared length is computed in double, from products that are exact, so the bound
        // measures only the routine's own error.
        EXPECT_TRUE(WithinRelativeError(InverseSquaredLengthSSE(v), 1.0 / dblSquared,
                                        SSE_ESTIMATE_BOUND + 0x1p-22));
    }
    const Vector3 belowOne{0.5f, 0.5f, 0.5f};
    // The squared length here is 0.75, yet the expected result is 1 rather than 1/0.75 ≈ 1.33.
    // Below one, this variant answers as if the squared length were one.
    EXPECT_TRUE(WithinRelativeError(InverseSquaredLengthSSE(belowOne), 1.0, SSE_ESTIMATE_BOUND));
}

// --- 3DNow! group: portable, correctly rounded estimates --------------------------------------

TEST(Math3DNowVariants, ScalarRoutinesStayWithinTheirBounds) {
    for (float flX : SpreadInputs()) {
        const double dblRoot = std::sqrt(double(flX));
        // These bounds are 2^-23 and 2^-22, thousands of times tighter than the SSE estimate
        // bound.
        EXPECT_TRUE(WithinRelativeError(SquareRoot3DNow(flX), dblRoot, 0x1p-23));
        EXPECT_TRUE(WithinRelativeError(ReciprocalSquareRoot3DNow(flX), 1.0 / dblRoot, 0x1p-22));
    }
}

TEST(Math3DNowVariants, NormalizationAddsNoBias) {
    for (const Vector3& input : SpreadVectors()) {
        Vector3 v = input;
        // The returned value must be the input's length, and the vector left behind must have unit
        // length.
        EXPECT_TRUE(WithinRelativeError(NormalizeReturningLength3DNow(v), Length(input), 0x1p-21));
        EXPECT_TRUE(WithinRelativeError(Length(v), 1.0, 0x1p-21));
        Vector3 quick = input;
        NormalizeQuick3DNow(quick);
        // memcmp compares raw bytes, so the quick form must match the returning form down to the
        // sign of a zero component.
        EXPECT_EQ(std::memcmp(&quick, &v, sizeof v), 0);
    }
    // The default variant would leave this one at length one half.
    Vector3 tiny{0x1p-23f, 0.0f, 0.0f};
    // Here the squared length is 2^-46 and the length 2^-23. Both the returned length and the unit
    // x component come out true, with no bias added.
    EXPECT_TRUE(WithinRelativeError(NormalizeReturningLength3DNow(tiny), 0x1p-23, 0x1p-22));
    EXPECT_TRUE(WithinRelativeError(tiny.x, 1.0, 0x1p-22));
}

TEST(Math3DNowVariants, InverseSquaredLengthStaysWithinItsBound) {
    for (const Vector3& v : SpreadVectors()) {
        const double dblSquared = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
        EXPECT_TRUE(WithinRelativeError(InverseSquaredLength3DNow(v), 1.0 / dblSquared, 0x1p-22));
    }
    // As with SSE, the squared length of 0.75 is expected to give 1, not 4/3. A squared length of
    // 4, from (2, 0, 0), gives the true 0.25.
    EXPECT_TRUE(WithinRelativeError(InverseSquaredLength3DNow({0.5f, 0.5f, 0.5f}), 1.0, 0x1p-23));
    EXPECT_TRUE(WithinRelativeError(InverseSquaredLength3DNow({2.0f, 0.0f, 0.0f}), 0.25, 0x1p-23));
}

// --- Edge cases shared by the variants --------------------------------------------------------

struct NormalizationVariant {
    const char* m_pszName;
    // Every entry sets exactly one of the two pointers, and the tests below choose the call by
    // testing m_pfnReturningLength for null.
    NormalizeReturningLengthRoutine m_pfnReturningLength; // null when the variant returns nothing
    NormalizeQuickRoutine m_pfnQuick;
};

// The SSE set appears only in its quick form, because this table lists no returning-length SSE
// routine.
const NormalizationVariant NORMALIZATIONS[] = {
    {"NormalizeReturningLengthDefault", NormalizeReturningLengthDefault, nullptr},
    {"NormalizeQuickDefault", nullptr, NormalizeQuickDefault},
    {"NormalizeQuickSSE", nullptr, NormalizeQuickSSE},
    {"NormalizeReturningLength3DNow", NormalizeReturningLength3DNow, nullptr},
    {"NormalizeQuick3DNow", nullptr, NormalizeQuick3DNow},
};

TEST(MathVariantEdgeCases, ZeroVectorStaysZeroUnderEveryNormalization) {
    for (const NormalizationVariant& variant : NORMALIZATIONS) {
        SCOPED_TRACE(variant.m_pszName);
        Vector3 v{0.0f, 0.0f, 0.0f};
        if (variant.m_pfnReturningLength != nullptr) {
            // The returned length of a zero vector must be exactly zero.
            EXPECT_EQ(variant.m_pfnReturningLength(v), 0.0f);
        } else {
            variant.m_pfnQuick(v);
        }
        // EXPECT_EQ against 0.0f also accepts -0.0f. Only NaN, such as from 0/0, or a nonzero
        // value fails.
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
    }
}

// Two components zero: only the third decides the length, and the vector still turns to unit
// length.
TEST(MathVariantEdgeCases, VectorAlongOneAxisBecomesItsUnitVector) {
    struct AxisCase {
        Vector3 m_vecInput;
        Vector3 m_vecUnit;
        float m_flLength;
    };
    // Each axis appears with both signs, so the checks below also confirm that the sign carries
    // over to the unit component.
    const AxisCase cases[] = {{{5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 5.0f},
                              {{-5.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 5.0f},
                              {{0.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 3.0f},
                              {{0.0f, -3.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 3.0f},
                              {{0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 1.0f}, 4.0f},
                              {{0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, -1.0f}, 4.0f}};
    for (const NormalizationVariant& variant : NORMALIZATIONS) {
        for (const AxisCase& c : cases) {
            SCOPED_TRACE(std::string(variant.m_pszName) + " of (" + std::to_string(c.m_vecInput.x) +
                         ", " + std::to_string(c.m_vecInput.y) + ", " +
                         std::to_string(c.m_vecInput.z) + ")");
            Vector3 v = c.m_vecInput;
            if (variant.m_pfnReturningLength != nullptr) {
                // Only the returning variants report a length. The quick variants are judged on
                // their components alone.
                EXPECT_TRUE(
                    WithinRelativeError(variant.m_pfnReturningLength(v), c.m_flLength, 0x1p-21));
            } else {
                variant.m_pfnQuick(v);
            }
            // The quick SSE variant stops at the estimate's precision.
            for (const auto& [actual, unit] : {std::pair<float, float>{v.x, c.m_vecUnit.x},
                                               {v.y, c.m_vecUnit.y},
                                               {v.z, c.m_vecUnit.z}}) {
                // Zero components are compared exactly, since a relative error against zero would
                // divide by zero. The 2^-11 bound for the others is wide enough for the SSE
                // estimate.
                if (unit == 0.0f) {
                    EXPECT_EQ(actual, 0.0f);
                } else {
                    EXPECT_TRUE(WithinRelativeError(actual, unit, 0x1p-11));
                }
            }
        }
    }
}

TEST(MathVariantEdgeCases, NegativeZeroVectorIsLeftUntouchedBy3DNow) {
    Vector3 v{-0.0f, 0.0f, -0.0f};
    // A returned -0.0f would also pass, since it compares equal to 0.0f. The bit checks that
    // follow pin down the components.
    EXPECT_EQ(NormalizeReturningLength3DNow(v), 0.0f);
    // The components keep their exact sign bits: 0x80000000 is -0.0f and 0x00000000 is +0.0f.
    EXPECT_EQ(ToBits(v.x), 0x80000000u);
    EXPECT_EQ(ToBits(v.y), 0x00000000u);
    EXPECT_EQ(ToBits(v.z), 0x80000000u);
}

struct ScalarEdgeCase {
    const char* m_pszName;
    ScalarMathRoutine m_pfnRoutine;
    float m_flX;
    float m_flExpected; // NaN means any NaN
};

const float POSITIVE_INFINITY = std::numeric_limits<float>::infinity();
const float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();

// Each entry pairs one routine with an argument of zero or -4.
const ScalarEdgeCase SCALAR_EDGE_CASES[] = {
    {"SquareRootDefault of a negative", SquareRootDefault, -4.0f, QUIET_NAN},
    {"SquareRootSSE of a negative", SquareRootSSE, -4.0f, QUIET_NAN},
    {"ReciprocalSquareRootDefault at zero", ReciprocalSquareRootDefault, 0.0f, POSITIVE_INFINITY},
    {"ReciprocalSquareRootEstimateSSE at zero", ReciprocalSquareRootEstimateSSE, 0.0f,
     POSITIVE_INFINITY},
    // The infinite estimate times zero in the refinement.
    {"ReciprocalSquareRootSSE at zero", ReciprocalSquareRootSSE, 0.0f, QUIET_NAN},
    // The 3DNow! estimate is finite at zero, as the instruction's is.
    {"SquareRoot3DNow at zero", SquareRoot3DNow, 0.0f, 0.0f},
    {"ReciprocalSquareRoot3DNow at zero", ReciprocalSquareRoot3DNow, 0.0f, POSITIVE_INFINITY},
    {"SquareRoot3DNow of a negative", SquareRoot3DNow, -4.0f, QUIET_NAN},
    {"ReciprocalSquareRoot3DNow of a negative", ReciprocalSquareRoot3DNow, -4.0f, QUIET_NAN},
};

TEST(MathVariantEdgeCases, ZeroAndNegativeArguments) {
    for (const ScalarEdgeCase& c : SCALAR_EDGE_CASES) {
        // ToBits of the expected value makes the check bitwise. A 0.0f expectation therefore
        // rejects -0.0f, and a NaN expectation accepts any NaN.
        EXPECT_TRUE(SameFloat(c.m_pfnRoutine(c.m_flX), ToBits(c.m_flExpected))) << c.m_pszName;
    }
}

struct InverseSquaredLengthCase {
    const char* m_pszName;
    InverseSquaredLengthRoutine m_pfnRoutine;
    // When true, the result must be NaN. When false, it must be within the estimate bound of 1.
    bool m_bNaNGivesNaN;
};

// The SSE maximum turns a NaN squared length into 1; the other variants keep the NaN.
TEST(MathVariantEdgeCases, NotANumberComponentInInverseSquaredLength) {
    const InverseSquaredLengthCase cases[] = {
        {"Default", InverseSquaredLengthDefault, true},
        {"3DNow", InverseSquaredLength3DNow, true},
        {"SSE", InverseSquaredLengthSSE, false},
    };
    const Vector3 v{QUIET_NAN, 1.0f, 2.0f};
    for (const InverseSquaredLengthCase& c : cases) {
        const float flResult = c.m_pfnRoutine(v);
        if (c.m_bNaNGivesNaN) {
            EXPECT_TRUE(std::isnan(flResult)) << c.m_pszName;
        } else {
            // This expects 1/1, the same answer as for a squared length below one.
            EXPECT_TRUE(WithinRelativeError(flResult, 1.0, SSE_ESTIMATE_BOUND)) << c.m_pszName;
        }
    }
}

} // namespace
