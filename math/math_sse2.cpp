// The SSE2 variants of the polynomial sine and cosine: the same steps and results as the SSE
// ones, with the quadrant arithmetic kept in vector registers as integer operations.
#include "math/math_variants.h"
#include "math/quarter_wave.h"

#include <emmintrin.h>

using namespace quarter_wave;

namespace {

struct Quadrant {
    __m128i m_vQuadrant; // reduced value truncated; INT32_MIN for NaN or out of range
    __m128 m_vFraction;  // in [0, 1]; 1 when the reduced value had no usable fraction
};

Quadrant Reduce(__m128 vReduced) {
    const __m128i vQuadrant = _mm_cvttps_epi32(vReduced);
    const __m128 vFraction =
        _mm_min_ss(_mm_sub_ss(vReduced, _mm_cvtepi32_ps(vQuadrant)), _mm_set_ss(1.0f));
    return {vQuadrant, vFraction};
}

// All ones where the quadrant is odd.
__m128 OddMask(__m128i vQuadrant) {
    const __m128i vOne = _mm_set1_epi32(1);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(vQuadrant, vOne), vOne));
}

// Bit 1 of the quadrant moved into the sign position.
__m128 QuadrantSign(__m128i vQuadrant) {
    return _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(vQuadrant, _mm_set1_epi32(2)), 30));
}

__m128 SelectByMask(__m128 vMask, __m128 vWhenClear, __m128 vWhenSet) {
    return _mm_or_ps(_mm_andnot_ps(vMask, vWhenClear), _mm_and_ps(vMask, vWhenSet));
}

} // namespace

void SineAndCosineSSE2(float flAngle, float* pSine, float* pCosine) {
    const __m128 vInput = _mm_set_ss(flAngle);
    const __m128 vReduced =
        _mm_and_ps(_mm_mul_ss(vInput, FromBits(TWO_OVER_PI_BITS)), FromBits(MAGNITUDE_BITS));
    const Quadrant quadAngle = Reduce(vReduced);
    const __m128 vComplement = _mm_sub_ss(_mm_set_ss(1.0f), quadAngle.m_vFraction);
    const __m128 vOdd = OddMask(quadAngle.m_vQuadrant);
    const __m128 vSineArgument = SelectByMask(vOdd, quadAngle.m_vFraction, vComplement);
    const __m128 vCosineArgument = SelectByMask(vOdd, vComplement, quadAngle.m_vFraction);

    const __m128 vSineSign =
        _mm_xor_ps(_mm_and_ps(vInput, FromBits(SIGN_BIT)), QuadrantSign(quadAngle.m_vQuadrant));
    const __m128 vCosineSign =
        QuadrantSign(_mm_add_epi32(quadAngle.m_vQuadrant, _mm_set1_epi32(1)));
    *pSine = _mm_cvtss_f32(Polynomial(vSineArgument, vSineSign));
    *pCosine = _mm_cvtss_f32(Polynomial(vCosineArgument, vCosineSign));
}

// cos(x) = sin(|x| + pi/2).
float CosineSSE2(float flAngle) {
    const __m128 vMagnitude = _mm_and_ps(_mm_set_ss(flAngle), FromBits(MAGNITUDE_BITS));
    const __m128 vReduced =
        _mm_mul_ss(_mm_add_ss(vMagnitude, FromBits(HALF_PI_BITS)), FromBits(TWO_OVER_PI_BITS));
    const Quadrant quadAngle = Reduce(vReduced);
    const __m128 vComplement = _mm_sub_ss(_mm_set_ss(1.0f), quadAngle.m_vFraction);
    const __m128 vArgument =
        SelectByMask(OddMask(quadAngle.m_vQuadrant), quadAngle.m_vFraction, vComplement);
    return _mm_cvtss_f32(Polynomial(vArgument, QuadrantSign(quadAngle.m_vQuadrant)));
}
