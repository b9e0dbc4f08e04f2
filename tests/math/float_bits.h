// A float's exact bits, as the reference data states expected results.
#pragma once

#include <cstdint>
#include <cstring>

inline float FromBits(uint32_t nBits) {
    float flValue;
    std::memcpy(&flValue, &nBits, sizeof flValue);
    return flValue;
}

inline uint32_t ToBits(float flValue) {
    uint32_t nBits;
    std::memcpy(&nBits, &flValue, sizeof nBits);
    return nBits;
}
