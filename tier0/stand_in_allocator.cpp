// The stand-in's allocator: a real heap (the C library's, with a size header per block) exposed
// as a raw table of entries at the host allocator's positions. It is built from positions alone,
// not from the module's declaration, so a module that calls the wrong position hits a trap.
#include "tier0/tier0_control.h"
#include "tier0/tier0_state.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps blocks 16-byte aligned, as the platform allocator's are.
struct alignas(16) BlockHeader {
    // Stores the size the caller asked for, which BlockSize reports back. The alignas keeps the
    // header a multiple of 16 bytes.
    size_t m_nSize;
};

// One counter per table position, counted whatever the outcome. ResetAllocatorCounts clears these
// but not g_LiveBlocks.
std::atomic<uint32_t> g_CallCounts[TIER0_ALLOCATOR_POSITIONS];
// Goes up only on a successful NewBlock and down on a non-null Release. A resize keeps the count,
// whether it succeeds or fails.
std::atomic<int32_t> g_LiveBlocks{0};
std::atomic<Tier0AllocatorObserver> g_Observer{nullptr};
std::atomic<void*> g_ObserverContext{nullptr};
// Read from the environment once, during static initialisation; Tier0_SetDebugHeap overrides it
// later.
std::atomic<bool> g_DebugHeap{EnvironmentSays("TAVREL_TIER0_DEBUG_HEAP", "1")};
std::atomic<uint32_t> g_FailuresAhead{0};

// Takes one pending failure, if any; safe when several threads allocate at once.
bool TakeFailure() {
    uint32_t nAhead = g_FailuresAhead.load();
    while (nAhead != 0) {
        // On failure, including a spurious one, compare_exchange_weak reloads nAhead, so the count
        // never drops below zero. Two threads seeing 1: one wins, the other reloads 0 and gets
        // false.
        if (g_FailuresAhead.compare_exchange_weak(nAhead, nAhead - 1)) {
            return true;
        }
    }
    return false;
}

void Record(int nPosition, void* pBlock, size_t nSize, const char* pszFile, int32_t nLine,
            void* pResult) {
    g_CallCounts[nPosition].fetch_add(1, std::memory_order_relaxed);
    // The observer runs after the operation, so it sees the result, including a null from a failed
    // allocation.
    if (Tier0AllocatorObserver pfnObserver = g_Observer.load()) {
        pfnObserver({nPosition, pBlock, nSize, pszFile, nLine, pResult}, g_ObserverContext.load());
    }
}

BlockHeader* HeaderOf(void* pBlock) {
    // Steps back over the header that sits just before each block handed out.
    return static_cast<BlockHeader*>(pBlock) - 1;
}

void* NewBlock(size_t nSize) {
    if (TakeFailure()) {
        return nullptr;
    }
    auto* pHeader = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + nSize));
    if (pHeader == nullptr) {
        return nullptr;
    }
    pHeader->m_nSize = nSize;
    g_LiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return pHeader + 1;
}

// Follows the host's contract: a null block allocates, a failure leaves the old block intact.
void* ResizeBlock(void* pBlock, size_t nSize) {
    if (pBlock == nullptr) {
        return NewBlock(nSize);
    }
    // An injected failure returns before realloc, so the caller's old block stays valid. A null
    // block goes through NewBlock instead and counts as a new live block.
    if (TakeFailure()) {
        return nullptr;
    }
    auto* pHeader =
        static_cast<BlockHeader*>(std::realloc(HeaderOf(pBlock), sizeof(BlockHeader) + nSize));
    if (pHeader == nullptr) {
        return nullptr;
    }
    pHeader->m_nSize = nSize;
    return pHeader + 1;
}

// The unnamed first parameter receives the object pointer the caller passes under TAVREL_THISCALL;
// each entry in this table ignores it.
void* TAVREL_THISCALL AllocateTagged(void*, size_t nSize, const char* pszFile, int32_t nLine) {
    void* pResult = NewBlock(nSize);
    Record(TIER0_ALLOCATE_TAGGED, nullptr, nSize, pszFile, nLine, pResult);
    return pResult;
}

void* TAVREL_THISCALL Allocate(void*, size_t nSize) {
    void* pResult = NewBlock(nSize);
    Record(TIER0_ALLOCATE, nullptr, nSize, nullptr, 0, pResult);
    return pResult;
}

void* TAVREL_THISCALL ReallocateTagged(void*, void* pBlock, size_t nSize, const char* pszFile,
                                       int32_t nLine) {
    void* pResult = ResizeBlock(pBlock, nSize);
    Record(TIER0_REALLOCATE_TAGGED, pBlock, nSize, pszFile, nLine, pResult);
    return pResult;
}

void* TAVREL_THISCALL Reallocate(void*, void* pBlock, size_t nSize) {
    void* pResult = ResizeBlock(pBlock, nSize);
    Record(TIER0_REALLOCATE, pBlock, nSize, nullptr, 0, pResult);
    return pResult;
}

void TAVREL_THISCALL Release(void*, void* pBlock) {
    // Releasing null frees nothing and leaves the live count alone, but it is still counted and
    // observed.
    if (pBlock != nullptr) {
        g_LiveBlocks.fetch_sub(1, std::memory_order_relaxed);
        std::free(HeaderOf(pBlock));
    }
    Record(TIER0_RELEASE, pBlock, 0, nullptr, 0, nullptr);
}

size_t TAVREL_THISCALL BlockSize(void*, void* pBlock) {
    size_t nSize = pBlock != nullptr ? HeaderOf(pBlock)->m_nSize : 0;
    Record(TIER0_BLOCK_SIZE, pBlock, nSize, nullptr, 0, nullptr);
    return nSize;
}

bool TAVREL_THISCALL UsesDebugHeap(void*) {
    Record(TIER0_USES_DEBUG_HEAP, nullptr, 0, nullptr, 0, nullptr);
    return g_DebugHeap.load();
}

// Any other position is outside the contract: stop loudly rather than corrupt the caller.
void TAVREL_THISCALL UnexpectedOperation(void*) {
    std::fputs("tier0 stand-in: allocator operation called at a position the host does not "
               "serve\n",
               stderr);
    std::abort();
}

using Entry = void*;

Entry g_AllocatorTable[TIER0_ALLOCATOR_POSITIONS];

struct RawAllocatorObject {
    // StandInAllocator hands out this object's address, so callers reach the table through this
    // first pointer.
    Entry* m_pTable;
} g_AllocatorObject{g_AllocatorTable};

bool FillTable() {
    for (Entry& pEntry : g_AllocatorTable) {
        // Every slot first gets the trap; only the positions set below are then overwritten.
        pEntry = reinterpret_cast<Entry>(&UnexpectedOperation);
    }
    g_AllocatorTable[TIER0_ALLOCATE_TAGGED] = reinterpret_cast<Entry>(&AllocateTagged);
    g_AllocatorTable[TIER0_ALLOCATE] = reinterpret_cast<Entry>(&Allocate);
    g_AllocatorTable[TIER0_REALLOCATE_TAGGED] = reinterpret_cast<Entry>(&ReallocateTagged);
    g_AllocatorTable[TIER0_REALLOCATE] = reinterpret_cast<Entry>(&Reallocate);
    g_AllocatorTable[TIER0_RELEASE] = reinterpret_cast<Entry>(&Release);
    g_AllocatorTable[TIER0_BLOCK_SIZE] = reinterpret_cast<Entry>(&BlockSize);
    g_AllocatorTable[TIER0_USES_DEBUG_HEAP] = reinterpret_cast<Entry>(&UsesDebugHeap);
    return true;
}

} // namespace

bool EnvironmentSays(const char* pszName, const char* pszValue) {
    const char* pszSetting = std::getenv(pszName);
    return pszSetting != nullptr && std::strcmp(pszSetting, pszValue) == 0;
}

HostAllocator* StandInAllocator() {
    // A function-local static is initialised once, even with concurrent first calls, so the table
    // is filled on first use.
    static const bool s_bFilled = FillTable();
    (void)s_bFilled;
    return reinterpret_cast<HostAllocator*>(&g_AllocatorObject);
}

void Tier0_SetDebugHeap(bool bDebugHeap) {
    g_DebugHeap = bDebugHeap;
}

void Tier0_FailNextAllocations(uint32_t nCount) {
    // Replaces any pending count rather than adding to it; 0 cancels pending failures.
    g_FailuresAhead = nCount;
}

void Tier0_SetAllocatorObserver(Tier0AllocatorObserver pfnObserver, void* pContext) {
    g_ObserverContext = pContext;
    g_Observer = pfnObserver;
}

uint32_t Tier0_GetCallCount(int nPosition) {
    // A position outside the table gives 0 instead of reading out of range.
    return nPosition >= 0 && nPosition < TIER0_ALLOCATOR_POSITIONS ? g_CallCounts[nPosition].load()
                                                                   : 0;
}

int32_t Tier0_GetLiveBlockCount() {
    return g_LiveBlocks.load();
}

void ResetAllocatorCounts() {
    for (std::atomic<uint32_t>& count : g_CallCounts) {
        count = 0;
    }
}
