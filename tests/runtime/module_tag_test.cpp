// The module tag: the path rules as a pure function, building a tag from its sources (failures
// included), the platform's own path, and the two caches that ask the host at most once.
#include "runtime/module_tag.h"

#include "platform/module/module_path.h"
#include "runtime/allocation.h"
#include "tests/runtime/recording_allocator.h"
#include "tier0/tier0_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One row for CutModuleTag: the path, the separator it splits on, and the tag expected.
struct TagCase {
    const char* m_pszLabel;
    const char* m_pszPath;
    char m_cSeparator;
    const char* m_pszTag;
};

void PrintTo(const TagCase& tagCase, std::ostream* pStream) {
    *pStream << tagCase.m_pszLabel;
}

class ModuleTagRules : public testing::TestWithParam<TagCase> {};

// The buffer starts zero-filled, so the copied path is terminated. Every case path is shorter than
// the buffer.
TEST_P(ModuleTagRules, CutThePathToTheTag) {
    char szBuffer[MODULE_TAG_BUFFER_SIZE] = {};
    std::strcpy(szBuffer, GetParam().m_pszPath);
    const char* pszTag = CutModuleTag(szBuffer, GetParam().m_cSeparator);
    EXPECT_STREQ(pszTag, GetParam().m_pszTag);
    // The tag lies in the buffer itself, never in a copy.
    EXPECT_GE(pszTag, szBuffer);
    EXPECT_LT(pszTag, szBuffer + sizeof(szBuffer));
}

// Read from these cases: a path is cut only when it holds both the separator and a full stop. Only
// the text after the last separator stays, and only its last extension is dropped. Any other path
// stays whole.
INSTANTIATE_TEST_SUITE_P(
    Paths, ModuleTagRules,
    testing::Values(
        TagCase{"ModuleInADirectory", "C:\\srv\\addons\\relay.dll", '\\', "relay"},
        TagCase{"NoFullStopKeepsTheWholePath", "C:\\srv\\addons\\relay", '\\',
                "C:\\srv\\addons\\relay"},
        TagCase{"FullStopWithoutSeparatorKeepsTheExtension", "relay.dll", '\\', "relay.dll"},
        TagCase{"DotOnlyInADirectoryName", "C:\\srv.1\\relay", '\\', "relay"},
        TagCase{"OnlyTheLastExtensionGoes", "C:\\srv\\relay.x.dll", '\\', "relay.x"},
        TagCase{"SlashPath", "/srv/addons/tavrel.so", '/', "tavrel"},
        TagCase{"SlashPathDotOnlyInADirectoryName", "/opt/game.d/tavrel", '/', "tavrel"},
        TagCase{"SlashPathTwoExtensions", "/srv/tavrel.x.so", '/', "tavrel.x"},
        TagCase{"SlashIsNoSeparatorWhereBackslashIs", "/srv/tavrel.so", '\\', "/srv/tavrel.so"},
        TagCase{"BackslashIsNoSeparatorWhereSlashIs", "C:\\srv\\relay.dll", '/',
                "C:\\srv\\relay.dll"},
        TagCase{"EmptyPath", "", '/', ""}),
    [](const testing::TestParamInfo<TagCase>& info) { return info.param.m_pszLabel; });

// Sources that tests control, with a record of what was asked of them.
struct CFakeSources {
    // Null makes ReadPath fail.
    static const char* s_pszPath; // null: the path cannot be had
    // Makes TakeBuffer refuse every request.
    static bool s_bHeapRefuses;
    // Counts every TakeBuffer call, refused ones included.
    static int s_nBuffersTaken;
    // Counts every ReadPath call.
    static int s_nPathsRead;
    // The only block TakeBuffer hands out.
    static char s_Buffer[MODULE_TAG_BUFFER_SIZE];

    static char* TakeBuffer(uint32_t nSize) {
        ++s_nBuffersTaken;
        // Hands out the buffer only for a request of exactly its size, so a build that asks for
        // any other size gets null.
        return s_bHeapRefuses || nSize != sizeof(s_Buffer) ? nullptr : s_Buffer;
    }
    static bool ReadPath(const void*, char* pBuffer, uint32_t nCapacity) {
        ++s_nPathsRead;
        // A path needs room for its terminator too. With a capacity of 260, a path of 259
        // characters fits and one of 260 is refused.
        if (s_pszPath == nullptr || std::strlen(s_pszPath) >= nCapacity) {
            return false;
        }
        std::strcpy(pBuffer, s_pszPath);
        return true;
    }
};

const char* CFakeSources::s_pszPath = nullptr;
bool CFakeSources::s_bHeapRefuses = false;
int CFakeSources::s_nBuffersTaken = 0;
int CFakeSources::s_nPathsRead = 0;
char CFakeSources::s_Buffer[MODULE_TAG_BUFFER_SIZE];

class BuildModuleTagTest : public RecordingAllocatorTest {
protected:
    // The static fields outlive each test, so each one is reset here. The buffer is filled with
    // 'x', so a tag left unterminated would show.
    void SetUp() override {
        RecordingAllocatorTest::SetUp();
        CFakeSources::s_pszPath = "C:\\srv\\addons\\relay.dll";
        CFakeSources::s_bHeapRefuses = false;
        CFakeSources::s_nBuffersTaken = 0;
        CFakeSources::s_nPathsRead = 0;
        std::memset(CFakeSources::s_Buffer, 'x', sizeof(CFakeSources::s_Buffer));
    }

    const char* Build() {
        // The sources in the order BuildModuleTagFrom takes them: the buffer source, the path
        // reader, then the separator.
        return BuildModuleTagFrom({&CFakeSources::TakeBuffer, &CFakeSources::ReadPath, '\\'});
    }
};

TEST_F(BuildModuleTagTest, DebugHeapGivesTheTagInTheHeapBuffer) {
    Tier0_SetDebugHeap(true);
    const char* pszTag = Build();
    ASSERT_NE(pszTag, nullptr);
    EXPECT_STREQ(pszTag, "relay");
    EXPECT_GE(pszTag, CFakeSources::s_Buffer);
    EXPECT_LT(pszTag, CFakeSources::s_Buffer + sizeof(CFakeSources::s_Buffer));
    // The build asks the debug-heap question once.
    EXPECT_EQ(CallsAt(TIER0_USES_DEBUG_HEAP).size(), 1u);
}

TEST_F(BuildModuleTagTest, NoDebugHeapTakesNoBufferAndReadsNoPath) {
    // With no debug heap, the build stops before it asks for a buffer or reads the path.
    EXPECT_EQ(Build(), nullptr);
    EXPECT_EQ(CallsAt(TIER0_USES_DEBUG_HEAP).size(), 1u);
    EXPECT_EQ(CFakeSources::s_nBuffersTaken, 0);
    EXPECT_EQ(CFakeSources::s_nPathsRead, 0);
}

TEST_F(BuildModuleTagTest, RefusedHeapGivesNoTag) {
    Tier0_SetDebugHeap(true);
    CFakeSources::s_bHeapRefuses = true;
    EXPECT_EQ(Build(), nullptr);
    EXPECT_EQ(CFakeSources::s_nBuffersTaken, 1);
}

TEST_F(BuildModuleTagTest, UnreadablePathGivesNoTagAndCostsNoBuffer) {
    Tier0_SetDebugHeap(true);
    CFakeSources::s_pszPath = nullptr;
    EXPECT_EQ(Build(), nullptr);
    // The path is read before any buffer is taken, so an unreadable path costs no block.
    EXPECT_EQ(CFakeSources::s_nBuffersTaken, 0);
}

TEST_F(BuildModuleTagTest, LongestPathThatFitsIsTaggedWhole) {
    Tier0_SetDebugHeap(true);
    // 259 characters and the terminator fill the buffer exactly.
    std::string strPath = "C:\\" + std::string(MODULE_TAG_BUFFER_SIZE - 1 - 3 - 4, 'd') + "\\m.x";
    ASSERT_EQ(strPath.size(), MODULE_TAG_BUFFER_SIZE - 1);
    CFakeSources::s_pszPath = strPath.c_str();
    // "m" shows the cut at both the last backslash and the last full stop, with nothing lost at
    // the buffer's end.
    EXPECT_STREQ(Build(), "m");
}

// The platform's own answers, from inside this test program and the runtime library.
TEST(ModulePath, NamesTheModuleThatHoldsTheAddress) {
    char szPath[MODULE_TAG_BUFFER_SIZE];
    // CutModuleTag is linked into this test program, while Tier0_ResetCounts lives in the runtime
    // library. The two checks therefore name two different modules.
    ASSERT_TRUE(
        ReadModulePath(reinterpret_cast<const void*>(&CutModuleTag), szPath, sizeof(szPath)));
    EXPECT_NE(std::strstr(szPath, "runtime_tests"), nullptr) << szPath;
    ASSERT_TRUE(
        ReadModulePath(reinterpret_cast<const void*>(&Tier0_ResetCounts), szPath, sizeof(szPath)));
    EXPECT_NE(std::strstr(szPath, "tier0"), nullptr) << szPath;
    EXPECT_NE(std::strrchr(szPath, ModulePathSeparator()), nullptr) << szPath;
}

// The terminator must fit too: a path one byte longer than the room would be cut, and a cut path
// would name another file.
TEST(ModulePath, PathFitsOnlyWithItsTerminator) {
    const void* pAddress = reinterpret_cast<const void*>(&CutModuleTag);
    char szPath[MODULE_TAG_BUFFER_SIZE];
    ASSERT_TRUE(ReadModulePath(pAddress, szPath, sizeof(szPath)));
    const std::string strWhole = szPath;
    const uint32_t nLength = static_cast<uint32_t>(strWhole.size());

    // The '#' fill shows that the whole path was written back, terminator included.
    std::vector<char> exact(nLength + 1, '#');
    ASSERT_TRUE(ReadModulePath(pAddress, exact.data(), nLength + 1));
    EXPECT_EQ(std::string(exact.data()), strWhole);
    // One byte short of the path plus its terminator is refused, not cut.
    EXPECT_FALSE(ReadModulePath(pAddress, exact.data(), nLength));
    EXPECT_FALSE(ReadModulePath(pAddress, exact.data(), 4));
}

TEST(ModulePath, AddressOutsideEveryModuleIsRefused) {
    char szPath[MODULE_TAG_BUFFER_SIZE];
    int nOnTheStack = 0;
    // A stack address lies in no loaded module.
    EXPECT_FALSE(ReadModulePath(&nOnTheStack, szPath, sizeof(szPath)));
}

TEST(ProcessHeap, GivesAWritableBlock) {
    // Never given back, so kept reachable as the module keeps its tag, or a leak check objects.
    static char* s_pBlock = nullptr;
    s_pBlock = TakeProcessHeapBlock(MODULE_TAG_BUFFER_SIZE);
    ASSERT_NE(s_pBlock, nullptr);
    std::memset(s_pBlock, 'x', MODULE_TAG_BUFFER_SIZE);
    EXPECT_EQ(s_pBlock[MODULE_TAG_BUFFER_SIZE - 1], 'x');
}

class TagCacheTest : public RecordingAllocatorTest {};

TEST_F(TagCacheTest, EachCacheAsksTheHostOnceAndKeepsANullAnswer) {
    void* pFirst = AllocateBlock(8);
    void* pSecond = AllocateZeroed(8);
    void* pThird = AllocateZeroedArray(2, 4);
    // The three allocation forms share one cache, so they ask the debug-heap question once between
    // them.
    EXPECT_EQ(CallsAt(TIER0_USES_DEBUG_HEAP).size(), 1u);
    // A debug heap reported later changes nothing: the null answer is kept.
    Tier0_SetDebugHeap(true);
    void* pFourth = AllocateBlock(8);
    EXPECT_EQ(CallsAt(TIER0_USES_DEBUG_HEAP).size(), 1u);
    // All four allocations stay untagged, because the cache kept its first answer.
    EXPECT_EQ(CallsAt(TIER0_ALLOCATE).size(), 4u);
    EXPECT_TRUE(CallsAt(TIER0_ALLOCATE_TAGGED).empty());

    // The reallocation cache is a second one, asked at its own first use.
    pFirst = ReallocateBlock(pFirst, 16);
    pFirst = ReallocateBlock(pFirst, 32);
    // The reallocation cache is first asked after the debug heap was turned on, so both
    // reallocations are tagged.
    EXPECT_EQ(CallsAt(TIER0_USES_DEBUG_HEAP).size(), 2u);
    EXPECT_EQ(CallsAt(TIER0_REALLOCATE_TAGGED).size(), 2u);

    for (void* pBlock : {pFirst, pSecond, pThird, pFourth}) {
        ReleaseBlock(pBlock);
    }
}

TEST_F(TagCacheTest, DebugHeapTagsEveryAllocationWithThisProgramsName) {
    Tier0_SetDebugHeap(true);
    void* pBlock = AllocateBlock(16);
    pBlock = ReallocateBlock(pBlock, 48);
    ReleaseBlock(pBlock);
    // The array form asks for one block of 3 * 5 = 15 bytes; that is the 15 checked below.
    ReleaseBlock(AllocateZeroedArray(3, 5));
    const std::vector<RecordedCall> allocations = CallsAt(TIER0_ALLOCATE_TAGGED);
    const std::vector<RecordedCall> reallocations = CallsAt(TIER0_REALLOCATE_TAGGED);
    ASSERT_EQ(allocations.size(), 2u);
    ASSERT_EQ(reallocations.size(), 1u);
    for (const RecordedCall& call : {allocations[0], allocations[1], reallocations[0]}) {
        // Whatever the directory, the tag ends in this program's name, without an extension.
        const std::string strName = "runtime_tests";
        ASSERT_GE(call.m_strTag.size(), strName.size()) << call.m_strTag;
        EXPECT_EQ(call.m_strTag.substr(call.m_strTag.size() - strName.size()), strName);
        EXPECT_EQ(call.m_nLine, 0);
    }
    EXPECT_EQ(allocations[0].m_nSize, 16u);
    EXPECT_EQ(reallocations[0].m_nSize, 48u);
    EXPECT_EQ(allocations[1].m_nSize, 15u);
    EXPECT_TRUE(CallsAt(TIER0_ALLOCATE).empty());
    EXPECT_TRUE(CallsAt(TIER0_REALLOCATE).empty());
}

TEST_F(TagCacheTest, ConcurrentFirstUsesBuildTheTagOnce) {
    // The recording observer is detached, so only the runtime library's own counters are read
    // across threads.
    Tier0_SetAllocatorObserver(nullptr, nullptr);
    Tier0_SetDebugHeap(true);
    constexpr int THREADS = 8;
    void* blocks[THREADS] = {};
    // Every thread waits until all have started, so the first uses really meet.
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&blocks, &started, i] {
            started.fetch_add(1);
            while (started.load() < THREADS) {
                std::this_thread::yield();
            }
            blocks[i] = AllocateBlock(8);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Eight threads meeting at first use still ask the debug-heap question only once.
    EXPECT_EQ(Tier0_GetCallCount(TIER0_USES_DEBUG_HEAP), 1u);
    // Every thread got exactly one allocation, whichever entry point it used.
    EXPECT_EQ(Tier0_GetCallCount(TIER0_ALLOCATE_TAGGED) + Tier0_GetCallCount(TIER0_ALLOCATE),
              static_cast<uint32_t>(THREADS));
    for (void* pBlock : blocks) {
        EXPECT_NE(pBlock, nullptr);
        ReleaseBlock(pBlock);
    }
}

} // namespace
