// Per-call cost of every math variant against the C library, and the cost of the whole start-up.
// Every routine, baselines included, is called through a pointer as the routine table is, over
// a ring of varied inputs, so no call can be folded or hoisted.
//
//   math_benchmark --benchmark_filter=SquareRoot   (one operation and its baselines)
#include "math/math_library.h"
#include "math/math_variants.h"
#include "plugin/load_steps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr size_t INPUTS = 1024; // a power of two, so the ring index is a mask

// Inputs run from 0.01 up to 0.01 + 0.37 × 1023 = 378.52, all positive, so square roots and
// reciprocal square roots stay finite.
std::vector<float> PositiveInputs() {
    std::vector<float> values(INPUTS);
    for (size_t i = 0; i < INPUTS; ++i) {
        values[i] = 0.01f + 0.37f * static_cast<float>(i);
    }
    return values;
}

// Angles run from −50 to −50 + 0.0977 × 1023 ≈ 49.95 radians, both signs and many full turns,
// rather than only the first period.
std::vector<float> Angles() {
    std::vector<float> values(INPUTS);
    for (size_t i = 0; i < INPUTS; ++i) {
        values[i] = -50.0f + 0.0977f * static_cast<float>(i);
    }
    return values;
}

// The x component is 1 + 0.5·i, never below 1, so no vector in the ring has zero length and its
// squared length is at least 1. For i = 0 the vector is (1, 3, −7).
std::vector<Vector3> Vectors() {
    std::vector<Vector3> values(INPUTS);
    for (size_t i = 0; i < INPUTS; ++i) {
        const float flT = static_cast<float>(i);
        values[i] = {1.0f + 0.5f * flT, 3.0f - 0.25f * flT, 0.125f * flT - 7.0f};
    }
    return values;
}

// The C library's routines, as callable through the same pointer types.
float LibrarySquareRoot(float flX) {
    return std::sqrt(flX);
}
float LibraryReciprocalSquareRoot(float flX) {
    return 1.0f / std::sqrt(flX);
}
void LibrarySineAndCosine(float flAngle, float* pSine, float* pCosine) {
    *pSine = std::sin(flAngle);
    *pCosine = std::cos(flAngle);
}
float LibraryCosine(float flAngle) {
    return std::cos(flAngle);
}
// Takes one reciprocal and multiplies the three components, rather than making three divisions.
// The vector is changed in place and its length before scaling is returned.
float LibraryNormalizeReturningLength(Vector3& v) {
    const float flLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float flScale = 1.0f / flLength;
    v.x *= flScale;
    v.y *= flScale;
    v.z *= flScale;
    return flLength;
}
// Discards the length, so this baseline does the same work as the one above.
void LibraryNormalizeQuick(Vector3& v) {
    LibraryNormalizeReturningLength(v);
}
float LibraryInverseSquaredLength(const Vector3& v) {
    // fmax keeps the divisor at 1 or more, so a zero vector gives 1 rather than a division by
    // zero.
    return 1.0f / std::fmax(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f);
}

// What a call through the table costs before the routine does anything: the floor under every
// row of the same shape.
float PassThrough(float flX) {
    return flX;
}
void PassThroughPair(float flAngle, float* pSine, float* pCosine) {
    *pSine = flAngle;
    *pCosine = flAngle;
}

// Passing the pointer through DoNotOptimize each iteration makes the compiler treat it as possibly
// changed. It then cannot inline the routine or lift the call out of the loop, so every row pays
// the same indirect call the routine table does.
void Scalar(benchmark::State& state, ScalarMathRoutine pfnRoutine,
            const std::vector<float>& inputs) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pfnRoutine);
        benchmark::DoNotOptimize(pfnRoutine(inputs[i++ & (INPUTS - 1)]));
    }
}

void SineAndCosine(benchmark::State& state, SineAndCosineRoutine pfnRoutine) {
    // The function-local static is built on the first call, before the timed loop starts, and is
    // then shared by every registration of this shape.
    static const std::vector<float> s_Angles = Angles();
    size_t i = 0;
    float flSine = 0.0f;
    float flCosine = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pfnRoutine);
        pfnRoutine(s_Angles[i++ & (INPUTS - 1)], &flSine, &flCosine);
        benchmark::DoNotOptimize(flSine);
        benchmark::DoNotOptimize(flCosine);
    }
}

void NormalizeReturningLength(benchmark::State& state, NormalizeReturningLengthRoutine pfnRoutine) {
    static const std::vector<Vector3> s_Vectors = Vectors();
    size_t i = 0;
    for (auto _ : state) {
        // The routine normalizes in place, so each iteration works on a fresh copy. Without the
        // copy, later calls would see vectors already of unit length.
        Vector3 v = s_Vectors[i++ & (INPUTS - 1)];
        benchmark::DoNotOptimize(pfnRoutine);
        benchmark::DoNotOptimize(pfnRoutine(v));
        benchmark::DoNotOptimize(v);
    }
}

void NormalizeQuick(benchmark::State& state, NormalizeQuickRoutine pfnRoutine) {
    static const std::vector<Vector3> s_Vectors = Vectors();
    size_t i = 0;
    for (auto _ : state) {
        Vector3 v = s_Vectors[i++ & (INPUTS - 1)];
        benchmark::DoNotOptimize(pfnRoutine);
        pfnRoutine(v);
        benchmark::DoNotOptimize(v);
    }
}

void InverseSquaredLength(benchmark::State& state, InverseSquaredLengthRoutine pfnRoutine) {
    static const std::vector<Vector3> s_Vectors = Vectors();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pfnRoutine);
        benchmark::DoNotOptimize(pfnRoutine(s_Vectors[i++ & (INPUTS - 1)]));
    }
}

// Each input depends on the previous result (times zero: the results here are finite), so
// calls cannot overlap and the row shows the routine's latency rather than its throughput.
void ReciprocalSquareRootChained(benchmark::State& state, ScalarMathRoutine pfnRoutine) {
    static const std::vector<float> s_Inputs = PositiveInputs();
    size_t i = 0;
    float flResult = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pfnRoutine);
        // Multiplying by 0.0f adds nothing for a finite result. The compiler cannot drop it,
        // because under IEEE rules zero times infinity or NaN is not zero, so the dependency on
        // the previous result stays.
        flResult = pfnRoutine(s_Inputs[i++ & (INPUTS - 1)] + flResult * 0.0f);
    }
    benchmark::DoNotOptimize(flResult);
}

void SineAndCosineChained(benchmark::State& state, SineAndCosineRoutine pfnRoutine) {
    static const std::vector<float> s_Angles = Angles();
    size_t i = 0;
    float flSine = 0.0f;
    float flCosine = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pfnRoutine);
        // The sine plus cosine sum lies within about ±1.42, so the added term is always exactly
        // zero.
        pfnRoutine(s_Angles[i++ & (INPUTS - 1)] + (flSine + flCosine) * 0.0f, &flSine, &flCosine);
    }
    benchmark::DoNotOptimize(flSine);
    benchmark::DoNotOptimize(flCosine);
}

void SquareRoot(benchmark::State& state, ScalarMathRoutine pfnRoutine) {
    static const std::vector<float> s_Inputs = PositiveInputs();
    Scalar(state, pfnRoutine, s_Inputs);
}

void ReciprocalSquareRoot(benchmark::State& state, ScalarMathRoutine pfnRoutine) {
    // Reuses the square-root driver, so both operations read the same positive ring held by
    // SquareRoot's static.
    SquareRoot(state, pfnRoutine);
}

void Cosine(benchmark::State& state, ScalarMathRoutine pfnRoutine) {
    static const std::vector<float> s_Angles = Angles();
    Scalar(state, pfnRoutine, s_Angles);
}

// Everything start-up does, guard apart: the processor query, the selection and both tables.
void StartUp(benchmark::State& state) {
    for (auto _ : state) {
        // Clearing the flag before every call makes each iteration get past the guard and repeat
        // the full start-up. Otherwise only the first iteration would do the work.
        g_bMathInitialized = false;
        StartMathLibraryAtLoad();
    }
}

} // namespace

// Each capture registers a row named like SquareRoot/Library_sqrtf, so a filter on the operation
// name selects it with all its variants and baselines.
BENCHMARK_CAPTURE(SquareRoot, Library_sqrtf, LibrarySquareRoot);
BENCHMARK_CAPTURE(SquareRoot, Default, SquareRootDefault);
BENCHMARK_CAPTURE(SquareRoot, 3DNow, SquareRoot3DNow);
BENCHMARK_CAPTURE(SquareRoot, SSE, SquareRootSSE);

BENCHMARK_CAPTURE(ReciprocalSquareRoot, Library_1_over_sqrtf, LibraryReciprocalSquareRoot);
BENCHMARK_CAPTURE(ReciprocalSquareRoot, Default, ReciprocalSquareRootDefault);
BENCHMARK_CAPTURE(ReciprocalSquareRoot, 3DNow, ReciprocalSquareRoot3DNow);
BENCHMARK_CAPTURE(ReciprocalSquareRoot, SSE, ReciprocalSquareRootSSE);
BENCHMARK_CAPTURE(ReciprocalSquareRoot, EstimateSSE, ReciprocalSquareRootEstimateSSE);

BENCHMARK_CAPTURE(NormalizeReturningLength, Library_sqrtf, LibraryNormalizeReturningLength);
BENCHMARK_CAPTURE(NormalizeReturningLength, Default, NormalizeReturningLengthDefault);
BENCHMARK_CAPTURE(NormalizeReturningLength, 3DNow, NormalizeReturningLength3DNow);

BENCHMARK_CAPTURE(NormalizeQuick, Library_sqrtf, LibraryNormalizeQuick);
BENCHMARK_CAPTURE(NormalizeQuick, Default, NormalizeQuickDefault);
BENCHMARK_CAPTURE(NormalizeQuick, 3DNow, NormalizeQuick3DNow);
BENCHMARK_CAPTURE(NormalizeQuick, SSE, NormalizeQuickSSE);

BENCHMARK_CAPTURE(InverseSquaredLength, Library_division, LibraryInverseSquaredLength);
BENCHMARK_CAPTURE(InverseSquaredLength, Default, InverseSquaredLengthDefault);
BENCHMARK_CAPTURE(InverseSquaredLength, 3DNow, InverseSquaredLength3DNow);
BENCHMARK_CAPTURE(InverseSquaredLength, SSE, InverseSquaredLengthSSE);

BENCHMARK_CAPTURE(SineAndCosine, Library_sinf_cosf, LibrarySineAndCosine);
BENCHMARK_CAPTURE(SineAndCosine, Default, SineAndCosineDefault);
BENCHMARK_CAPTURE(SineAndCosine, SSE, SineAndCosineSSE);
BENCHMARK_CAPTURE(SineAndCosine, SSE2, SineAndCosineSSE2);

BENCHMARK_CAPTURE(Cosine, Library_cosf, LibraryCosine);
BENCHMARK_CAPTURE(Cosine, Default, CosineDefault);
BENCHMARK_CAPTURE(Cosine, SSE, CosineSSE);
BENCHMARK_CAPTURE(Cosine, SSE2, CosineSSE2);

// Same drivers and same inputs as the real rows, so subtracting this row leaves the routine's own
// cost.
BENCHMARK_CAPTURE(SquareRoot, CallOnly, PassThrough);
BENCHMARK_CAPTURE(SineAndCosine, CallOnly, PassThroughPair);

BENCHMARK_CAPTURE(ReciprocalSquareRootChained, Library_1_over_sqrtf, LibraryReciprocalSquareRoot);
BENCHMARK_CAPTURE(ReciprocalSquareRootChained, SSE, ReciprocalSquareRootSSE);
BENCHMARK_CAPTURE(ReciprocalSquareRootChained, EstimateSSE, ReciprocalSquareRootEstimateSSE);
// The floor for a chain of dependent calls that do no work.
BENCHMARK_CAPTURE(ReciprocalSquareRootChained, CallOnly, PassThrough);

BENCHMARK_CAPTURE(SineAndCosineChained, Library_sinf_cosf, LibrarySineAndCosine);
BENCHMARK_CAPTURE(SineAndCosineChained, SSE, SineAndCosineSSE);
BENCHMARK_CAPTURE(SineAndCosineChained, SSE2, SineAndCosineSSE2);
BENCHMARK_CAPTURE(SineAndCosineChained, CallOnly, PassThroughPair);

// Reported in microseconds rather than the default nanoseconds.
BENCHMARK(StartUp)->Unit(benchmark::kMicrosecond);

// Supplies main, which parses the --benchmark_ flags and runs the registered rows.
BENCHMARK_MAIN();
