// The 3DNow! group in portable single-precision code: no processor we build for executes those
// instructions, so each estimate is realised as the correctly rounded value it approximates, and
// there is no multimedia state to enter or leave. Start-up picks this group only when the
// feature record reports 3DNow!.
#include "math/math_variants.h"

#include <cfloat>
#include <cmath>

namespace {

// 1/sqrt(flValue) rounded to single precision. At zero the instruction gives the largest finite
// value rather than infinity, which keeps flValue * estimate at zero; a negative flValue gives NaN.
float ReciprocalSquareRootEstimate(float flValue) {
    if (flValue == 0.0f) {
        return std::copysign(FLT_MAX, flValue);
    }
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(flValue)));
}

float ReciprocalEstimate(float flValue) {
    return static_cast<float>(1.0 / static_cast<double>(flValue));
}

float SquaredLength(const Vector3& vecValue) {
    return (vecValue.x * vecValue.x + vecValue.y * vecValue.y) + vecValue.z * vecValue.z;
}

} // namespace

float SquareRoot3DNow(float flValue) {
    return flValue * ReciprocalSquareRootEstimate(flValue);
}

float ReciprocalSquareRoot3DNow(float flValue) {
    return static_cast<float>(1.0 / static_cast<double>(SquareRoot3DNow(flValue)));
}

float NormalizeReturningLength3DNow(Vector3& vecValue) {
    // -0 compares equal to zero as well; such a vector is left exactly as it came.
    if (vecValue.x == 0.0f && vecValue.y == 0.0f && vecValue.z == 0.0f) {
        return 0.0f;
    }
    const float flSquaredLength = SquaredLength(vecValue);
    const float flScale = ReciprocalSquareRootEstimate(flSquaredLength);
    vecValue.x *= flScale;
    vecValue.y *= flScale;
    vecValue.z *= flScale;
    return flSquaredLength * flScale;
}

void NormalizeQuick3DNow(Vector3& vecValue) {
    NormalizeReturningLength3DNow(vecValue);
}

float InverseSquaredLength3DNow(const Vector3& vecValue) {
    const float flSquaredLength = SquaredLength(vecValue);
    // A NaN squared length stays NaN, as in the default variant.
    return ReciprocalEstimate(flSquaredLength < 1.0f ? 1.0f : flSquaredLength);
}
