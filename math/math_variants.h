// Every variant the routine table can hold. Start-up picks among them; they are declared here so
// that tests and benchmarks can reach each one whatever this processor would be given.
//
// The 3DNow! variants are written in portable code (no processor we build for executes 3DNow!),
// and their estimates are correctly rounded single-precision values: relative error at most
// 2^-24, finer than the instruction's own, so code tuned to the instruction holds. Their results
// at zero follow the instruction (a finite estimate), so SquareRoot3DNow(0) is 0.
#pragma once

#include "math/math_library.h"

float SquareRootDefault(float flValue);
float ReciprocalSquareRootDefault(float flValue);
float NormalizeReturningLengthDefault(Vector3& vecValue);
void NormalizeQuickDefault(Vector3& vecValue);
float InverseSquaredLengthDefault(const Vector3& vecValue);
void SineAndCosineDefault(float flAngle, float* pSine, float* pCosine);
float CosineDefault(float flAngle);

float SquareRoot3DNow(float flValue);
float ReciprocalSquareRoot3DNow(float flValue);
float NormalizeReturningLength3DNow(Vector3& vecValue);
void NormalizeQuick3DNow(Vector3& vecValue);
float InverseSquaredLength3DNow(const Vector3& vecValue);

float SquareRootSSE(float flValue);
float ReciprocalSquareRootSSE(float flValue);
float ReciprocalSquareRootEstimateSSE(float flValue);
void NormalizeQuickSSE(Vector3& vecValue);
float InverseSquaredLengthSSE(const Vector3& vecValue);
void SineAndCosineSSE(float flAngle, float* pSine, float* pCosine);
float CosineSSE(float flAngle);

void SineAndCosineSSE2(float flAngle, float* pSine, float* pCosine);
float CosineSSE2(float flAngle);
