// The built module under the stand-in's recording allocator, each run in a host process of its
// own (runtime_module_host) with the runtime library's settings in its environment, as a server
// is started: where every block goes, how it is tagged, and what an absent allocator leaves.
#include "platform/tools/child_process.h"
#include "tests/runtime/linux/allocation_probe.h"
#include "tier0/tier0_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Only a guard against a hung child; nothing here depends on how fast anything runs.
constexpr int WAIT_MS = 30000;

// One parsed "call" line from the host. Position is the runtime library entry point that was
// called. Block is the block passed in and result is what came back; either one is 0 when the host
// printed "(nil)".
struct AllocatorCall {
    int m_nPosition;
    uint32_t m_nSize;
    std::string m_strTag; // "-" when untagged
    uintptr_t m_nBlock;
    uintptr_t m_nResult;
};

// One "op" line, plus the "call" lines that followed it until the next "op",
// "host-new-reached-runtime-library" or "traffic" line.
struct ProbeOperation {
    uintptr_t m_nResult;
    uint32_t m_nHostOperatorNews;
    std::vector<AllocatorCall> m_Calls; // the calls it made
};

// What one run of the host reported.
struct HostRun {
    // Starts at -1, so a host that could not be started fails every exit-code assertion rather
    // than passing as 0.
    int m_nExitCode = -1;
    std::string m_strErrors;
    bool m_bServed = false;
    // Matches the host's own starting status, so a missing "serve" line leaves the same -7 the
    // host would have printed.
    int m_nServeStatus = -7;
    bool m_bLoadReported = false;
    bool m_bLoaded = false;
    std::vector<std::string> m_Relayed;
    std::vector<AllocatorCall> m_Calls; // every call, in order
    std::map<std::string, ProbeOperation> m_Operations;
    // Defaults to the failing answer, so a host that never prints this line cannot pass
    // HostAndModuleKeepTheirOwnOperators.
    bool m_bHostNewReachedRuntimeLibrary = true;
    // UINT32_MAX until a "traffic" line arrives, so a missing line cannot pass the zero-traffic
    // check.
    uint32_t m_nTraffic = UINT32_MAX;
    // Keyed by "malloc", "calloc", "realloc" and "free". It is filled only from "module-c-heap"
    // lines, so the .at() lookups below throw if the host never printed them.
    std::map<std::string, uint32_t> m_ModuleHeapCalls;
};

// The host prints pointers with %p, which the GNU C library writes as "(nil)" for null and as
// 0x-prefixed hex otherwise. strtoull in base 16 accepts that prefix.
uintptr_t ParseAddress(const std::string& strText) {
    return strText == "(nil)" ? 0
                              : static_cast<uintptr_t>(std::strtoull(strText.c_str(), nullptr, 16));
}

// Dispatches on the first word and ignores unknown kinds. pCurrentOperation carries state from
// line to line: "op" sets it, and each later "call" joins that operation.
// "host-new-reached-runtime-library" and "traffic" clear it, so calls printed after the last probe
// operation belong to no operation.
void ParseLine(const std::string& strLine, HostRun* pRun, std::string* pCurrentOperation) {
    std::istringstream fields(strLine);
    std::string strKind;
    fields >> strKind;
    if (strKind == "serve") {
        int nObject = 0;
        // The host prints 1 or 0 for whether CreateInterface returned an object, then the status
        // it wrote.
        fields >> nObject >> pRun->m_nServeStatus;
        pRun->m_bServed = nObject != 0;
    } else if (strKind == "load") {
        int nLoaded = 0;
        fields >> nLoaded;
        pRun->m_bLoadReported = true;
        pRun->m_bLoaded = nLoaded != 0;
    } else if (strKind == "relayed") {
        // Keeps everything after the "relayed " prefix. The host prints the text with no newline
        // of its own, so the line ends where the module's text ends.
        pRun->m_Relayed.push_back(strLine.substr(std::string("relayed ").size()));
    } else if (strKind == "op") {
        std::string strName, strResult;
        ProbeOperation operation{};
        // Same field order as the host's "op NAME RESULT HOSTNEW" line.
        fields >> strName >> strResult >> operation.m_nHostOperatorNews;
        operation.m_nResult = ParseAddress(strResult);
        // A repeated name replaces the earlier operation, calls included.
        pRun->m_Operations[strName] = operation;
        *pCurrentOperation = strName;
    } else if (strKind == "call") {
        AllocatorCall call{};
        std::string strBlock, strResult;
        // The tag is read as one word, so a tag with a space would shift the block and result
        // fields.
        fields >> call.m_nPosition >> call.m_nSize >> call.m_strTag >> strBlock >> strResult;
        call.m_nBlock = ParseAddress(strBlock);
        call.m_nResult = ParseAddress(strResult);
        pRun->m_Calls.push_back(call);
        // Calls printed before the first "op" (what the module took while it was being mapped) go
        // only to the whole-run list.
        if (!pCurrentOperation->empty()) {
            pRun->m_Operations[*pCurrentOperation].m_Calls.push_back(call);
        }
    } else if (strKind == "host-new-reached-runtime-library") {
        int nReached = 1;
        fields >> nReached;
        pRun->m_bHostNewReachedRuntimeLibrary = nReached != 0;
        // The host prints this line right after its last probe operation.
        pCurrentOperation->clear();
    } else if (strKind == "traffic") {
        fields >> pRun->m_nTraffic;
        pCurrentOperation->clear();
    } else if (strKind == "module-c-heap") {
        std::string strFunction;
        uint32_t nCount = 0;
        fields >> strFunction >> nCount;
        pRun->m_ModuleHeapCalls[strFunction] = nCount;
    }
}

// Runs the host on pszModule with the runtime library's settings in its environment.
HostRun RunHost(const char* pszModule, const char* pszScenario,
                const std::vector<std::string>& environment) {
    // /usr/bin/env adds the NAME=VALUE settings to the host's environment only; this test
    // process's environment stays as it is.
    std::vector<std::string> arguments{"/usr/bin/env"};
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    arguments.insert(arguments.end(), {TAVREL_MODULE_HOST_PATH, pszModule, pszScenario});
    HostRun run;
    std::string strError;
    CChildProcess child = StartChildProcess(arguments, &strError);
    if (!child) {
        ADD_FAILURE() << "cannot start the host: " << strError;
        return run;
    }
    std::string strLine;
    std::string strCurrentOperation;
    // Lines are parsed in the order they arrive, because which operation a call joins depends on
    // that order.
    while (child.ReadOutputLine(&strLine, WAIT_MS) == ChildOutputRead::Line) {
        ParseLine(strLine, &run, &strCurrentOperation);
    }
    if (!child.WaitForExit(WAIT_MS, &run.m_nExitCode)) {
        ADD_FAILURE() << "the host did not end";
    }
    // Kept so that a failed exit-code assertion shows what the host wrote to standard error.
    run.m_strErrors = child.ReadErrors();
    return run;
}

bool Allocates(const AllocatorCall& call) {
    return call.m_nPosition == TIER0_ALLOCATE_TAGGED || call.m_nPosition == TIER0_ALLOCATE;
}

bool Reallocates(const AllocatorCall& call) {
    return call.m_nPosition == TIER0_REALLOCATE_TAGGED || call.m_nPosition == TIER0_REALLOCATE;
}

// Blocks handed to the module and never given back, or given back without having been handed out.
testing::AssertionResult EveryBlockAccountedFor(const std::vector<AllocatorCall>& calls) {
    // Tracks the set of live blocks. Example: allocate gives 0x10, so {0x10}; reallocate 0x10 to
    // 0x20 gives {0x20}; release 0x20 gives {} and the check passes. Null results are skipped, so
    // a failed reallocation keeps its old block live. Releasing null is ignored. Releasing a block
    // that is not live fails at once.
    std::set<uintptr_t> live;
    for (const AllocatorCall& call : calls) {
        if (Allocates(call) && call.m_nResult != 0) {
            live.insert(call.m_nResult);
        } else if (Reallocates(call) && call.m_nResult != 0) {
            live.erase(call.m_nBlock);
            live.insert(call.m_nResult);
        } else if (call.m_nPosition == TIER0_RELEASE && call.m_nBlock != 0 &&
                   live.erase(call.m_nBlock) == 0) {
            return testing::AssertionFailure()
                   << "released a block it was not given: 0x" << std::hex << call.m_nBlock;
        }
    }
    if (!live.empty()) {
        return testing::AssertionFailure() << live.size() << " block(s) never released";
    }
    return testing::AssertionSuccess();
}

uint32_t CountAt(const std::vector<AllocatorCall>& calls, int nPosition) {
    uint32_t nCount = 0;
    for (const AllocatorCall& call : calls) {
        nCount += call.m_nPosition == nPosition ? 1 : 0;
    }
    return nCount;
}

// Every C heap call from inside the module is a tag buffer: one malloc per debug-heap answer.
void ExpectOnlyTagBuffersOnTheCHeap(const HostRun& run) {
    // The comparison is "at most" because a debug-heap answer of "no" takes no buffer.
    const uint32_t nTagBuilds = CountAt(run.m_Calls, TIER0_USES_DEBUG_HEAP);
    EXPECT_LE(run.m_ModuleHeapCalls.at("malloc"), nTagBuilds);
    EXPECT_EQ(run.m_ModuleHeapCalls.at("calloc"), 0u);
    EXPECT_EQ(run.m_ModuleHeapCalls.at("realloc"), 0u);
    EXPECT_EQ(run.m_ModuleHeapCalls.at("free"), 0u);
}

TEST(LoadedModule, AbsentAllocatorLeavesTheModuleInertAndServingNothing) {
    // With the allocator absent, CreateInterface returns null with status 1. The host then prints
    // no "load" line.
    HostRun run = RunHost(TAVREL_MODULE_PATH, "life", {"TAVREL_TIER0_ALLOCATOR=absent"});
    ASSERT_EQ(run.m_nExitCode, 0) << run.m_strErrors;
    EXPECT_FALSE(run.m_bServed);
    EXPECT_EQ(run.m_nServeStatus, 1);
    EXPECT_FALSE(run.m_bLoadReported);
    // Not one call of any kind reached the runtime library, from load to unload.
    EXPECT_EQ(run.m_nTraffic, 0u);
    // Exactly four entries, one per heap function, so a zero below cannot come from a line that is
    // missing.
    ASSERT_EQ(run.m_ModuleHeapCalls.size(), 4u);
    for (const auto& [function, nCount] : run.m_ModuleHeapCalls) {
        EXPECT_EQ(nCount, 0u) << function;
    }
}

TEST(LoadedModule, WholeLifeUnderTheDebugHeapKeepsEveryBlockTaggedAndAccountedFor) {
    HostRun run = RunHost(TAVREL_MODULE_PATH, "life", {"TAVREL_TIER0_DEBUG_HEAP=1"});
    ASSERT_EQ(run.m_nExitCode, 0) << run.m_strErrors;
    ASSERT_TRUE(run.m_bServed);
    EXPECT_EQ(run.m_nServeStatus, 0);
    // The message points to the command pipe, whose name another process may already hold.
    ASSERT_TRUE(run.m_bLoaded) << "is another process holding the pipe's name?";
    // The command ends its own line: the newline the module appends.
    EXPECT_EQ(run.m_Relayed, std::vector<std::string>{"status"});
    // Under the debug heap, every allocation and reallocation must use the tagged entry point,
    // with the module's tag.
    for (const AllocatorCall& call : run.m_Calls) {
        EXPECT_NE(call.m_nPosition, TIER0_ALLOCATE) << "untagged despite the debug heap";
        EXPECT_NE(call.m_nPosition, TIER0_REALLOCATE) << "untagged despite the debug heap";
        if (call.m_nPosition == TIER0_ALLOCATE_TAGGED ||
            call.m_nPosition == TIER0_REALLOCATE_TAGGED) {
            EXPECT_EQ(call.m_strTag, "tavrel");
        }
    }
    // At most two questions: one for the allocation cache and one for the reallocation cache, each
    // asked at its first use.
    EXPECT_LE(CountAt(run.m_Calls, TIER0_USES_DEBUG_HEAP), 2u);
    EXPECT_TRUE(EveryBlockAccountedFor(run.m_Calls));
    ExpectOnlyTagBuffersOnTheCHeap(run);
}

// A probe module, built and linked as the shipped one, runs every form of the allocation
// operators; with and without a debug heap.
struct ProbeCase {
    // Test name, from the name generator below.
    const char* m_pszLabel;
    // NAME=VALUE passed to the host's environment.
    const char* m_pszDebugHeapSetting;
    // Entry point every probe allocation must use.
    int m_nAllocatePosition;
    // The tag as the host prints it; "-" means untagged.
    const char* m_pszTag;
    // Exact number of C heap mallocs expected from inside the module.
    uint32_t m_nTagBuffers;
};

// Lets googletest print the label instead of the raw bytes of the struct.
void PrintTo(const ProbeCase& probeCase, std::ostream* pStream) {
    *pStream << probeCase.m_pszLabel;
}

class ProbeModule : public testing::TestWithParam<ProbeCase> {
protected:
    void SetUp() override {
        // Each test starts a fresh host, so every TEST_P judges a run of its own.
        m_Run = RunHost(TAVREL_PROBE_MODULE_PATH, "probe", {GetParam().m_pszDebugHeapSetting});
        ASSERT_EQ(m_Run.m_nExitCode, 0) << m_Run.m_strErrors;
        ASSERT_TRUE(m_Run.m_bServed);
    }

    // The operation asked the host for exactly one block, with the expected tag, and returned
    // what the host gave (or an address inside it, for over-aligned blocks); its host call.
    AllocatorCall ExpectOneAllocation(const char* pszOperation) {
        // at() throws if the host printed no such operation.
        const ProbeOperation& operation = m_Run.m_Operations.at(pszOperation);
        EXPECT_EQ(operation.m_nHostOperatorNews, 0u) << "the host's operator served the module";
        std::vector<AllocatorCall> allocations;
        for (const AllocatorCall& call : operation.m_Calls) {
            // Leaves out the debug-heap question. The allocation cache asks it only at its first
            // use, so only the first operation would otherwise count an extra call.
            if (call.m_nPosition != TIER0_USES_DEBUG_HEAP) {
                allocations.push_back(call);
            }
        }
        if (allocations.size() != 1u) {
            ADD_FAILURE() << pszOperation << " made " << allocations.size() << " calls";
            // Returns a zeroed call, so the caller's checks run against 0.
            return {};
        }
        EXPECT_EQ(allocations[0].m_nPosition, GetParam().m_nAllocatePosition) << pszOperation;
        EXPECT_EQ(allocations[0].m_strTag, GetParam().m_pszTag) << pszOperation;
        EXPECT_NE(allocations[0].m_nResult, 0u) << pszOperation;
        return allocations[0];
    }

    void ExpectOneRelease(const char* pszOperation, uintptr_t nBlock) {
        const ProbeOperation& operation = m_Run.m_Operations.at(pszOperation);
        // A release must be the operation's only call; it asks no debug-heap question.
        ASSERT_EQ(operation.m_Calls.size(), 1u) << pszOperation;
        EXPECT_EQ(operation.m_Calls[0].m_nPosition, TIER0_RELEASE) << pszOperation;
        EXPECT_EQ(operation.m_Calls[0].m_nBlock, nBlock) << pszOperation;
    }

    // An over-aligned block: aligned, and with its whole size inside the host's block.
    void ExpectAlignedInside(const char* pszOperation, uint32_t nSize) {
        // Example: if the host gave 0x1010 with size 160 and the alignment were 64, then a result
        // of 0x1040 is aligned. Its 64 bytes end at 0x1080, within the block's end at 0x10B0.
        const AllocatorCall host = ExpectOneAllocation(pszOperation);
        const uintptr_t nResult = m_Run.m_Operations.at(pszOperation).m_nResult;
        EXPECT_EQ(nResult % PROBE_ALIGNMENT, 0u) << pszOperation;
        EXPECT_GE(nResult, host.m_nResult) << pszOperation;
        EXPECT_LE(nResult + nSize, host.m_nResult + host.m_nSize) << pszOperation;
    }

    HostRun m_Run;
};

TEST_P(ProbeModule, PlainAndNothrowFormsReachTheHostAllocatorDirectly) {
    // Each new form is paired with the delete that must give its block back. The expected host
    // size equals the requested size.
    const struct {
        const char* m_pszNew;
        const char* m_pszDelete;
        uint32_t m_nSize;
    } forms[] = {
        {"new-object", "delete-object", PROBE_OBJECT_SIZE},
        {"new-array", "delete-array", 100},
        {"new-nothrow-array", "delete-nothrow-array", 7},
    };
    for (const auto& form : forms) {
        const AllocatorCall host = ExpectOneAllocation(form.m_pszNew);
        EXPECT_EQ(host.m_nSize, form.m_nSize) << form.m_pszNew;
        // Plain and nothrow forms return the host's block unchanged, with no offset.
        EXPECT_EQ(m_Run.m_Operations.at(form.m_pszNew).m_nResult, host.m_nResult);
        ExpectOneRelease(form.m_pszDelete, host.m_nResult);
    }
}

TEST_P(ProbeModule, AlignedFormsAreAlignedInsideTheHostBlockAndReleaseIt) {
    ExpectAlignedInside("new-aligned-object", PROBE_ALIGNMENT);
    // The aligned delete must release the host's block, not the aligned address the operation
    // returned.
    ExpectOneRelease("delete-aligned-object", ExpectOneAllocation("new-aligned-object").m_nResult);
    ExpectAlignedInside("new-nothrow-aligned-array", 3 * PROBE_ALIGNMENT);
    ExpectOneRelease("delete-aligned-array",
                     ExpectOneAllocation("new-nothrow-aligned-array").m_nResult);
}

TEST_P(ProbeModule, SizeBeyondTheHostsThirtyTwoBitsYieldsNullWithoutAsking) {
    // Where size_t is 32 bits wide, no request can exceed the host's size, so there is nothing to
    // test.
    if (sizeof(size_t) <= sizeof(uint32_t)) {
        GTEST_SKIP() << "size_t cannot exceed 32 bits here";
    }
    const ProbeOperation& operation = m_Run.m_Operations.at("new-beyond-host-size");
    EXPECT_EQ(operation.m_nResult, 0u);
    // Null comes back without the module asking the allocator at all.
    EXPECT_TRUE(operation.m_Calls.empty());
}

TEST_P(ProbeModule, HostAndModuleKeepTheirOwnOperators) {
    // The host's own new int(5) left the runtime library's total call count unchanged.
    EXPECT_FALSE(m_Run.m_bHostNewReachedRuntimeLibrary);
    for (const auto& [name, operation] : m_Run.m_Operations) {
        EXPECT_EQ(operation.m_nHostOperatorNews, 0u) << name;
    }
}

TEST_P(ProbeModule, EveryBlockIsAccountedForAndOnlyTheTagTouchesTheCHeap) {
    EXPECT_TRUE(EveryBlockAccountedFor(m_Run.m_Calls));
    // Only the allocation cache is used by operators, and it asks once.
    EXPECT_EQ(CountAt(m_Run.m_Calls, TIER0_USES_DEBUG_HEAP), 1u);
    // One tag buffer under the debug heap, none under the plain heap, as set in each ProbeCase.
    EXPECT_EQ(m_Run.m_ModuleHeapCalls.at("malloc"), GetParam().m_nTagBuffers);
    ExpectOnlyTagBuffersOnTheCHeap(m_Run);
}

// Runs every ProbeModule test once per heap; each test name ends in the case's label.
INSTANTIATE_TEST_SUITE_P(
    Heaps, ProbeModule,
    testing::Values(ProbeCase{"DebugHeap", "TAVREL_TIER0_DEBUG_HEAP=1", TIER0_ALLOCATE_TAGGED,
                              "tavrel_allocation_probe", 1},
                    ProbeCase{"PlainHeap", "TAVREL_TIER0_DEBUG_HEAP=0", TIER0_ALLOCATE, "-", 0}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.m_pszLabel; });

} // namespace
