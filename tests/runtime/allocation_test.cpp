// The allocation routines against the stand-in's recording allocator: what each asks of the host,
// the zero fill, the size checks, and the over-aligned blocks.
#include "runtime/allocation.h"

#include "tests/runtime/recording_allocator.h"
#include "tier0/tier0_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// Returns true for a size of zero, so an empty block always passes.
bool AllBytesAre(const void* pBlock, size_t nSize, unsigned char nValue) {
    const auto* pBytes = static_cast<const unsigned char*>(pBlock);
    for (size_t i = 0; i < nSize; ++i) {
        if (pBytes[i] != nValue) {
            return false;
        }
    }
    return true;
}

class AllocationTest : public RecordingAllocatorTest {};

TEST_F(AllocationTest, BlockOfAnySizeIncludingZeroIsAskedForAsItIs) {
    // Zero is among the sizes: it reaches the host as zero rather than being rounded up or
    // refused.
    for (uint32_t nSize : {0u, 1u, 16u, 4096u}) {
        void* pBlock = AllocateBlock(nSize);
        ASSERT_NE(pBlock, nullptr) << nSize;
        EXPECT_EQ(QueryBlockSize(pBlock), nSize);
        ReleaseBlock(pBlock);
    }
    // CallsAt keeps only the recorded calls made at one position of the host's table.
    const std::vector<RecordedCall> allocations = CallsAt(TIER0_ALLOCATE);
    ASSERT_EQ(allocations.size(), 4u);
    EXPECT_EQ(allocations[0].m_nSize, 0u);
    EXPECT_EQ(allocations[3].m_nSize, 4096u);
    EXPECT_EQ(CallsAt(TIER0_BLOCK_SIZE).size(), 4u);
    EXPECT_EQ(CallsAt(TIER0_RELEASE).size(), 4u);
}

TEST_F(AllocationTest, ZeroedBlocksAreZeroWhateverTheHostGaveThem) {
    // New blocks are filled with a non-zero byte, so the zero check cannot pass on memory that
    // happened to be zero already.
    SpoilNewBlocks(0xA5);
    const struct {
        uint32_t m_nCount;
        uint32_t m_nSize;
    } cases[] = {{1, 1}, {1, 64}, {3, 5}, {1000, 4}, {7, 0}};
    for (const auto& zeroed : cases) {
        const uint32_t nBytes = zeroed.m_nCount * zeroed.m_nSize;
        void* pBlock = AllocateZeroedArray(zeroed.m_nCount, zeroed.m_nSize);
        ASSERT_NE(pBlock, nullptr);
        EXPECT_TRUE(AllBytesAre(pBlock, nBytes, 0)) << zeroed.m_nCount << " x " << zeroed.m_nSize;
        ASSERT_FALSE(m_Calls.empty());
        // The host is asked for the whole product in one block, for example 15 bytes for 3 × 5.
        EXPECT_EQ(m_Calls.back().m_nSize, nBytes);
        ReleaseBlock(pBlock);
    }
    void* pBlock = AllocateZeroed(100);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_TRUE(AllBytesAre(pBlock, 100, 0));
    ReleaseBlock(pBlock);
}

TEST_F(AllocationTest, FailedZeroedAllocationIsNullAndWritesNothing) {
    // The host refuses the next two allocations, one for each call below.
    Tier0_FailNextAllocations(2);
    // A fill through null would end this program here.
    EXPECT_EQ(AllocateZeroed(32), nullptr);
    EXPECT_EQ(AllocateZeroedArray(3, 5), nullptr);
    const std::vector<RecordedCall> allocations = CallsAt(TIER0_ALLOCATE);
    ASSERT_EQ(allocations.size(), 2u);
    EXPECT_EQ(allocations[0].m_nSize, 32u);
    // A refused array still asks for the product, 3 × 5 = 15, so the product is formed before the
    // host is called.
    EXPECT_EQ(allocations[1].m_nSize, 15u);
}

struct OverflowCase {
    uint32_t m_nCount;
    uint32_t m_nSize;
};

// Prints a case as "count x size" in test listings instead of its raw bytes.
void PrintTo(const OverflowCase& overflow, std::ostream* pStream) {
    *pStream << overflow.m_nCount << " x " << overflow.m_nSize;
}

class ZeroedArrayOverflow : public RecordingAllocatorTest,
                            public testing::WithParamInterface<OverflowCase> {};

TEST_P(ZeroedArrayOverflow, YieldsNullWithoutAskingTheHost) {
    EXPECT_EQ(AllocateZeroedArray(GetParam().m_nCount, GetParam().m_nSize), nullptr);
    // The overflow is caught before the host is asked: no call at all is recorded.
    EXPECT_TRUE(m_Calls.empty());
}

// Each product needs more than 32 bits: 0x10000 × 0x10000 and 2 × 0x80000000 are each 2^32, one
// past UINT32_MAX, and the other two are larger still.
INSTANTIATE_TEST_SUITE_P(Products, ZeroedArrayOverflow,
                         testing::Values(OverflowCase{0x10000, 0x10000},
                                         OverflowCase{UINT32_MAX, 2}, OverflowCase{2, 0x80000000u},
                                         OverflowCase{UINT32_MAX, UINT32_MAX}));

TEST_F(AllocationTest, LargestProductThatFitsIsAskedForWhole) {
    // Refused by the stand-in, so nothing that large is really taken.
    Tier0_FailNextAllocations(1);
    // 0x10000 × 0xFFFF = 0xFFFF0000, which still fits in 32 bits, so it must reach the host whole
    // and not be refused as an overflow.
    EXPECT_EQ(AllocateZeroedArray(0x10000, 0xFFFF), nullptr);
    const std::vector<RecordedCall> allocations = CallsAt(TIER0_ALLOCATE);
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].m_nSize, 0xFFFF0000u);
}

// A 64-bit host takes sizes at the pointer's width: the top bit of a 32-bit size must not spread
// into the upper half. Every operation is refused, so nothing that large is really taken.
TEST_F(AllocationTest, SizesReachTheHostZeroExtended) {
    // The top bit is set, so a sign extension on a 64-bit host would send 0xFFFFFFFFFFFFFFF0
    // instead.
    constexpr uint32_t LARGE = 0xFFFFFFF0u;
    int nDummy = 0;
    // The plain heap takes the untagged calls and the debug heap takes the tagged ones, so both
    // passes together cover all four positions.
    for (bool bDebugHeap : {false, true}) {
        Tier0_SetDebugHeap(bDebugHeap);
        ForgetModuleTags();
        // Refuses both calls of this pass.
        Tier0_FailNextAllocations(2);
        EXPECT_EQ(AllocateBlock(LARGE), nullptr);
        EXPECT_EQ(ReallocateBlock(&nDummy, LARGE), nullptr);
    }
    std::vector<int> sizedPositions;
    for (const RecordedCall& call : m_Calls) {
        // Only calls that carry a size are checked; calls recorded with size zero are passed over.
        if (call.m_nSize != 0) {
            EXPECT_EQ(call.m_nSize, static_cast<size_t>(LARGE)) << "position " << call.m_nPosition;
            sizedPositions.push_back(call.m_nPosition);
        }
    }
    // The plain pair comes from the first pass and the tagged pair from the debug pass, in that
    // order.
    EXPECT_EQ(sizedPositions, (std::vector<int>{TIER0_ALLOCATE, TIER0_REALLOCATE,
                                                TIER0_ALLOCATE_TAGGED, TIER0_REALLOCATE_TAGGED}));
}

TEST_F(AllocationTest, ReallocationPassesBlockAndSizeOnAndKeepsTheContents) {
    auto* pBlock = static_cast<char*>(AllocateBlock(8));
    ASSERT_NE(pBlock, nullptr);
    // Eight bytes: seven letters and the terminator.
    std::memcpy(pBlock, "abcdefg", 8);
    auto* pGrown = static_cast<char*>(ReallocateBlock(pBlock, 64));
    ASSERT_NE(pGrown, nullptr);
    EXPECT_STREQ(pGrown, "abcdefg");
    const std::vector<RecordedCall> reallocations = CallsAt(TIER0_REALLOCATE);
    ASSERT_EQ(reallocations.size(), 1u);
    // The reallocation forwards the caller's block and new size, and hands back the host's result
    // unchanged.
    EXPECT_EQ(reallocations[0].m_pBlock, pBlock);
    EXPECT_EQ(reallocations[0].m_nSize, 64u);
    EXPECT_EQ(reallocations[0].m_pResult, pGrown);

    // A failed reallocation is null, and the block stays the caller's.
    Tier0_FailNextAllocations(1);
    EXPECT_EQ(ReallocateBlock(pGrown, 1 << 20), nullptr);
    // The old block still holds its text and must still be released by the caller.
    EXPECT_STREQ(pGrown, "abcdefg");
    ReleaseBlock(pGrown);
}

TEST_F(AllocationTest, NullReleaseIsPassedOn) {
    // A null release is not filtered out but reaches the host as null.
    ReleaseBlock(nullptr);
    const std::vector<RecordedCall> releases = CallsAt(TIER0_RELEASE);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].m_pBlock, nullptr);
}

TEST_F(AllocationTest, CheckFollowsTheAllocatorsPresenceWhateverItsArgument) {
    // With the allocator present from the start, the check returns 1.
    EXPECT_EQ(CheckHostAllocator(0), 1);
    Tier0_SetAllocatorPresent(false);
    for (int32_t nArgument : {0, 1, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(CheckHostAllocator(nArgument), 0) << nArgument;
    }
    Tier0_SetAllocatorPresent(true);
    for (int32_t nArgument : {0, 1, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(CheckHostAllocator(nArgument), 1) << nArgument;
    }
    // Neither the checks nor the heap shutdown make any call to the host.
    ShutDownHeap();
    EXPECT_TRUE(m_Calls.empty());
}

TEST_F(AllocationTest, SizeBeyondTheHostsThirtyTwoBitsIsRefused) {
    // A 32-bit size_t cannot hold a size past 32 bits, so there is nothing to test.
    if (sizeof(size_t) <= sizeof(uint32_t)) {
        GTEST_SKIP() << "size_t cannot exceed 32 bits here";
    }
    // 2^32, one past the largest size the host takes; cutting it to 32 bits would ask for zero
    // bytes.
    const uint64_t nBeyond = uint64_t{UINT32_MAX} + 1;
    EXPECT_EQ(AllocateBlockOfSize(static_cast<size_t>(nBeyond)), nullptr);
    EXPECT_EQ(AllocateAlignedBlock(static_cast<size_t>(nBeyond), 64), nullptr);
    EXPECT_TRUE(m_Calls.empty());
}

struct AlignedCase {
    size_t m_nSize;
    size_t m_nAlignment;
};

void PrintTo(const AlignedCase& aligned, std::ostream* pStream) {
    *pStream << aligned.m_nSize << " bytes at " << aligned.m_nAlignment;
}

class AlignedBlock : public RecordingAllocatorTest,
                     public testing::WithParamInterface<AlignedCase> {};

TEST_P(AlignedBlock, IsAlignedInsideTheHostBlockAndReleasesIt) {
    const size_t nSize = GetParam().m_nSize;
    void* pBlock = AllocateAlignedBlock(nSize, GetParam().m_nAlignment);
    ASSERT_NE(pBlock, nullptr);
    // The returned pointer is a multiple of the requested alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pBlock) % GetParam().m_nAlignment, 0u);
    const std::vector<RecordedCall> allocations = CallsAt(TIER0_ALLOCATE);
    ASSERT_EQ(allocations.size(), 1u);
    const auto* pHostStart = static_cast<const char*>(allocations[0].m_pResult);
    const auto* pStart = static_cast<const char*>(pBlock);
    // The aligned block, with every one of its bytes, lies inside the block the host handed out.
    EXPECT_GE(pStart, pHostStart);
    EXPECT_LE(pStart + nSize, pHostStart + allocations[0].m_nSize);
    // The caller may use every byte without harming what the release needs.
    std::memset(pBlock, 0xEE, nSize);

    ReleaseAlignedBlock(pBlock);
    const std::vector<RecordedCall> releases = CallsAt(TIER0_RELEASE);
    ASSERT_EQ(releases.size(), 1u);
    // The release hands the host its own start, not the aligned pointer the caller held.
    EXPECT_EQ(releases[0].m_pBlock, allocations[0].m_pResult);
}

// The cases include a zero size, an alignment larger than the size, and the smallest alignment,
// that of a pointer.
INSTANTIATE_TEST_SUITE_P(Alignments, AlignedBlock,
                         testing::Values(AlignedCase{1, 32}, AlignedCase{100, 64},
                                         AlignedCase{0, 64}, AlignedCase{24, 4096},
                                         AlignedCase{4096, 4096}, AlignedCase{8, sizeof(void*)}));

TEST_F(AllocationTest, AlignedBlockRefusesWhatItCannotServe) {
    // None of 0, 3 or 48 is a power of two, and each is refused before the host is asked.
    for (size_t nAlignment : {size_t{0}, size_t{3}, size_t{48}}) {
        EXPECT_EQ(AllocateAlignedBlock(16, nAlignment), nullptr) << nAlignment;
    }
    // The room for alignment would overflow the size.
    EXPECT_EQ(AllocateAlignedBlock(SIZE_MAX - 8, 64), nullptr);
    EXPECT_TRUE(m_Calls.empty());

    Tier0_FailNextAllocations(1);
    // A refusal by the host also comes back as null.
    EXPECT_EQ(AllocateAlignedBlock(16, 64), nullptr);

    // A null aligned block reaches the host's release as null and is not adjusted first.
    ReleaseAlignedBlock(nullptr);
    const std::vector<RecordedCall> releases = CallsAt(TIER0_RELEASE);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].m_pBlock, nullptr);
}

} // namespace
