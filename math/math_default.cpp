// The default variants: double-precision arithmetic, rounded to single precision only where a
// result is stored into a float.
#include "math/math_variants.h"

#include <cmath>

namespace {

// Added to the length, not its square: the zero vector stays zero and short vectors come out
// shorter than unit length rather than blowing up.
constexpr double LENGTH_BIAS = 0x1p-23;

double NormalizeInPlace(Vector3& vecValue) {
    const double dblX = vecValue.x;
    const double dblY = vecValue.y;
    const double dblZ = vecValue.z;
    const double dblLength = std::sqrt((dblX * dblX + dblY * dblY) + dblZ * dblZ);
    const double dblScale = 1.0 / (dblLength + LENGTH_BIAS);
    vecValue.x = static_cast<float>(dblX * dblScale);
    vecValue.y = static_cast<float>(dblY * dblScale);
    vecValue.z = static_cast<float>(dblZ * dblScale);
    return dblLength;
}

} // namespace

float SquareRootDefault(float flValue) {
    return static_cast<float>(std::sqrt(static_cast<double>(flValue)));
}

float ReciprocalSquareRootDefault(float flValue) {
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(flValue)));
}

float NormalizeReturningLengthDefault(Vector3& vecValue) {
    return static_cast<float>(NormalizeInPlace(vecValue));
}

void NormalizeQuickDefault(Vector3& vecValue) {
    NormalizeInPlace(vecValue);
}

float InverseSquaredLengthDefault(const Vector3& vecValue) {
    const double dblX = vecValue.x;
    const double dblY = vecValue.y;
    const double dblZ = vecValue.z;
    const double dblSquaredLength = (dblX * dblX + dblY * dblY) + dblZ * dblZ;
    // Written so that a NaN squared length falls through to the division and stays NaN.
    if (dblSquaredLength < 1.0) {
        return 1.0f;
    }
    return static_cast<float>(1.0 / dblSquaredLength);
}

void SineAndCosineDefault(float flAngle, float* pSine, float* pCosine) {
    const double dblRadians = flAngle;
    *pSine = static_cast<float>(std::sin(dblRadians));
    *pCosine = static_cast<float>(std::cos(dblRadians));
}

float CosineDefault(float flAngle) {
    return static_cast<float>(std::cos(static_cast<double>(flAngle)));
}
