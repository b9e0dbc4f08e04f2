// The SSE variants: single-precision SSE operations, hardware estimates with at most one
// Newton-Raphson step, and the polynomial sine and cosine with the quadrant arithmetic done in
// general-purpose registers.
#include "math/math_variants.h"
#include "math/quarter_wave.h"

#include <xmmintrin.h>

using namespace quarter_wave;

namespace {

// Selection masks indexed by the quadrant's parity: keep the fraction for even, take 1 - fraction
// for odd.
const uint32_t PARITY_MASKS[] = {0x00000000u, 0xFFFFFFFFu};

__m128 SelectByMask(__m128 vMask, __m128 vWhenClear, __m128 vWhenSet) {
    return _mm_or_ps(_mm_andnot_ps(vMask, vWhenClear), _mm_and_ps(vMask, vWhenSet));
}

// r' = (0.5 r)(3 - (x r) r), in exactly this order; x is vValue, r is vEstimate.
__m128 RefineReciprocalSquareRoot(__m128 vValue, __m128 vEstimate) {
    const __m128 vCorrection =
        _mm_sub_ss(_mm_set_ss(3.0f), _mm_mul_ss(_mm_mul_ss(vValue, vEstimate), vEstimate));
    return _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), vEstimate), vCorrection);
}

struct Quadrant {
    int32_t m_nQuadrant; // reduced value truncated; INT32_MIN for NaN or out of range
    __m128 m_vFraction;  // in [0, 1]; 1 when the reduced value had no usable fraction
};

// Truncation gives the integer-indefinite value for NaN and out-of-range inputs, so no
// conversion can fault; min() turns a NaN or overlarge fraction into 1.
Quadrant Reduce(__m128 vReduced) {
    const int32_t nQuadrant = _mm_cvttss_si32(vReduced);
    const __m128 vWhole = _mm_cvtsi32_ss(_mm_setzero_ps(), nQuadrant);
    return {nQuadrant, _mm_min_ss(_mm_sub_ss(vReduced, vWhole), _mm_set_ss(1.0f))};
}

__m128 ParityMask(int32_t nQuadrant) {
    return FromBits(PARITY_MASKS[static_cast<uint32_t>(nQuadrant) & 1u]);
}

// Bit 1 of the quadrant moved into the sign position.
uint32_t QuadrantSign(uint32_t nQuadrant) {
    return (nQuadrant & 2u) << 30;
}

} // namespace

float SquareRootSSE(float flValue) {
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(flValue)));
}

float ReciprocalSquareRootSSE(float flValue) {
    const __m128 vValue = _mm_set_ss(flValue);
    return _mm_cvtss_f32(RefineReciprocalSquareRoot(vValue, _mm_rsqrt_ss(vValue)));
}

float ReciprocalSquareRootEstimateSSE(float flValue) {
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(flValue)));
}

void NormalizeQuickSSE(Vector3& vecValue) {
    const double dblX = vecValue.x;
    const double dblY = vecValue.y;
    const double dblZ = vecValue.z;
    // Biased on the squared length, unlike the default variant, so the zero vector stays zero.
    const __m128 vSquaredLength =
        _mm_set_ss(static_cast<float>((dblX * dblX + dblY * dblY) + dblZ * dblZ + 0x1p-23));
    const __m128 vScale = RefineReciprocalSquareRoot(vSquaredLength, _mm_rsqrt_ss(vSquaredLength));
    vecValue.x = _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(vecValue.x), vScale));
    vecValue.y = _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(vecValue.y), vScale));
    vecValue.z = _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(vecValue.z), vScale));
}

float InverseSquaredLengthSSE(const Vector3& vecValue) {
    const __m128 vX = _mm_set_ss(vecValue.x);
    const __m128 vY = _mm_set_ss(vecValue.y);
    const __m128 vZ = _mm_set_ss(vecValue.z);
    const __m128 vSquaredLength =
        _mm_add_ss(_mm_add_ss(_mm_mul_ss(vX, vX), _mm_mul_ss(vY, vY)), _mm_mul_ss(vZ, vZ));
    // maxss answers its second operand when either is NaN, so NaN becomes 1.
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_max_ss(vSquaredLength, _mm_set_ss(1.0f))));
}

void SineAndCosineSSE(float flAngle, float* pSine, float* pCosine) {
    const __m128 vInput = _mm_set_ss(flAngle);
    const __m128 vReduced =
        _mm_and_ps(_mm_mul_ss(vInput, FromBits(TWO_OVER_PI_BITS)), FromBits(MAGNITUDE_BITS));
    const Quadrant quadAngle = Reduce(vReduced);
    const __m128 vComplement = _mm_sub_ss(_mm_set_ss(1.0f), quadAngle.m_vFraction);
    const __m128 vOdd = ParityMask(quadAngle.m_nQuadrant);
    const __m128 vSineArgument = SelectByMask(vOdd, quadAngle.m_vFraction, vComplement);
    const __m128 vCosineArgument = SelectByMask(vOdd, vComplement, quadAngle.m_vFraction);

    const uint32_t nQuadrant = static_cast<uint32_t>(quadAngle.m_nQuadrant);
    const uint32_t nSineSign = (ToBits(vInput) & SIGN_BIT) ^ QuadrantSign(nQuadrant);
    const uint32_t nCosineSign = QuadrantSign(nQuadrant + 1u);
    *pSine = _mm_cvtss_f32(Polynomial(vSineArgument, FromBits(nSineSign)));
    *pCosine = _mm_cvtss_f32(Polynomial(vCosineArgument, FromBits(nCosineSign)));
}

// cos(x) = sin(|x| + pi/2).
float CosineSSE(float flAngle) {
    const __m128 vMagnitude = _mm_and_ps(_mm_set_ss(flAngle), FromBits(MAGNITUDE_BITS));
    const __m128 vReduced =
        _mm_mul_ss(_mm_add_ss(vMagnitude, FromBits(HALF_PI_BITS)), FromBits(TWO_OVER_PI_BITS));
    const Quadrant quadAngle = Reduce(vReduced);
    const __m128 vComplement = _mm_sub_ss(_mm_set_ss(1.0f), quadAngle.m_vFraction);
    const __m128 vArgument =
        SelectByMask(ParityMask(quadAngle.m_nQuadrant), quadAngle.m_vFraction, vComplement);
    const uint32_t nSign = QuadrantSign(static_cast<uint32_t>(quadAngle.m_nQuadrant));
    return _mm_cvtss_f32(Polynomial(vArgument, FromBits(nSign)));
}
