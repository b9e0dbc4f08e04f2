// The runtime-library stand-in's four imports and its settings. Settings come from the
// environment when the library is mapped and can be changed at any time by tests.
#include "tier0/tier0_control.h"
#include "tier0/tier0_state.h"

#include <atomic>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the feature byte from the processor. Leaf 1 gives SSE and SSE2 in EDX and SSE3 in ECX,
// and extended leaf 0x80000001 gives 3DNow in EDX. __get_cpuid returns false for a leaf the
// processor does not report, which leaves that leaf's bits clear, so a processor that reports
// neither leaf yields 0.
uint8_t DetectFeatureBits() {
    unsigned int nEax = 0, nEbx = 0, nEcx = 0, nEdx = 0;
    uint8_t nBits = 0;
    if (__get_cpuid(1, &nEax, &nEbx, &nEcx, &nEdx)) {
        if (nEdx & bit_SSE) {
            nBits |= PROCESSOR_FEATURE_SSE;
        }
        if (nEdx & bit_SSE2) {
            nBits |= PROCESSOR_FEATURE_SSE2;
        }
        // The recorded-only bit reports SSE3 here.
        if (nEcx & bit_SSE3) {
            nBits |= PROCESSOR_FEATURE_RECORDED_ONLY;
        }
    }
    // The extended leaf is asked independently of leaf 1, so the 3DNow bit can be set even when
    // leaf 1 gave nothing.
    if (__get_cpuid(0x80000001, &nEax, &nEbx, &nEcx, &nEdx) && (nEdx & bit_3DNOW)) {
        nBits |= PROCESSOR_FEATURE_3DNOW;
    }
    return nBits;
}

uint8_t InitialFeatureBits() {
    const char* pszSetting = std::getenv("TAVREL_TIER0_FEATURE_BITS");
    if (pszSetting == nullptr || *pszSetting == '\0') {
        return DetectFeatureBits();
    }
    // A non-empty setting always wins over detection. strtoul with base 0 reads decimal, 0x hex or
    // leading-0 octal, and the cast keeps only the low eight bits, so "0x118" gives 0x18. Text
    // that is no number gives 0.
    return static_cast<uint8_t>(std::strtoul(pszSetting, nullptr, 0));
}

// Filled during static initialization, when the library is mapped; the first field carries the
// record's own size.
ProcessorFeatureRecord g_FeatureRecord{static_cast<int32_t>(sizeof(ProcessorFeatureRecord)),
                                       InitialFeatureBits()};
// Relaxed increments are enough because these counters guard no other data; they are only summed
// and reset.
std::atomic<uint32_t> g_FeatureQueries{0};
std::atomic<uint32_t> g_WriteChecks{0};
std::atomic<uint32_t> g_StringChecks{0};

} // namespace

// Decided at mapping, before any test can run; Tier0_SetAllocatorPresent overrides it later.
HostAllocator* g_pMemAlloc =
    EnvironmentSays("TAVREL_TIER0_ALLOCATOR", "absent") ? nullptr : StandInAllocator();

const ProcessorFeatureRecord* GetCPUInformation() {
    g_FeatureQueries.fetch_add(1, std::memory_order_relaxed);
    return &g_FeatureRecord;
}

void _AssertValidWritePtr(void* /*pBuffer*/, int32_t /*nLength*/) {
    g_WriteChecks.fetch_add(1, std::memory_order_relaxed);
}

void AssertValidStringPtr(const char* /*pszText*/, int32_t /*nMaxLength*/) {
    g_StringChecks.fetch_add(1, std::memory_order_relaxed);
}

void Tier0_SetAllocatorPresent(bool bPresent) {
    g_pMemAlloc = bPresent ? StandInAllocator() : nullptr;
}

void Tier0_SetFeatureBits(uint8_t nFeatureBits) {
    // Writes into the record GetCPUInformation hands out, so a caller already holding that pointer
    // sees the new byte on its next read.
    g_FeatureRecord.m_nFeatureBits = nFeatureBits;
}

uint8_t Tier0_DetectFeatureBits() {
    return DetectFeatureBits();
}

uint32_t Tier0_GetFeatureQueryCount() {
    return g_FeatureQueries.load();
}

uint32_t Tier0_GetWriteCheckCount() {
    return g_WriteChecks.load();
}

uint32_t Tier0_GetStringCheckCount() {
    return g_StringChecks.load();
}

// Only counters are zeroed; the allocator's presence and the feature byte keep their current
// settings.
void Tier0_ResetCounts() {
    ResetAllocatorCounts();
    g_FeatureQueries = 0;
    g_WriteChecks = 0;
    g_StringChecks = 0;
}
