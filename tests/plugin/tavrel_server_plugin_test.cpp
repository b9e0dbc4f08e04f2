// The plug-in object's own work at load: the engine services it asks for and how it starts the
// math library. Load, unload and the ignored callbacks are proven on the built module, called by
// position (tests/integration/module_by_position_test.cpp).
#include "tests/plugin/command_relay_test.h"

#include "host/console_variable_service.h"
#include "math/math_library.h"
#include "math/math_tables.h"
#include "tier0/tier0_control.h"

#include <cstring>

namespace {

// An engine factory that serves every name but the console-variable service (which would need a
// real table) and logs each request.
Commands g_Asked;
char g_cEngineSystem;

void* ServingEngineFactory(const char* pszName, int* pnStatus) {
    g_Asked.emplace_back(pszName);
    if (std::strcmp(pszName, ENGINE_SERVER_INTERFACE_NAME) == 0) {
        return FakeEngineFactory(pszName, pnStatus);
    }
    const bool bServed = std::strcmp(pszName, CONSOLE_VARIABLE_SERVICE_INTERFACE_NAME) != 0;
    if (pnStatus != nullptr) {
        *pnStatus = bServed ? INTERFACE_STATUS_OK : INTERFACE_STATUS_FAILED;
    }
    return bServed ? &g_cEngineSystem : nullptr;
}

// Unload forgets every service, so the next load (perhaps of another engine) asks for all of them
// again instead of keeping the previous engine's.
TEST_F(PluginTest, EveryLoadAsksTheEngineForEachOfItsServicesInOrder) {
    const Commands expected = {CONSOLE_VARIABLE_SERVICE_INTERFACE_NAME,
                               PROCESS_UTILITIES_INTERFACE_NAME,
                               "VFileSystem017",
                               "VMaterialSystem079",
                               "InputSystemVersion001",
                               "NetworkSystemVersion001",
                               "MaterialSystemHardwareConfig012",
                               "DebugTextureInfo001",
                               "VBAllocTracker001",
                               "COLORCORRECTION_VERSION_1",
                               "VP4001",
                               "VMDLLIB001",
                               "QueuedLoaderVersion001",
                               ENGINE_SERVER_INTERFACE_NAME};
    for (int nLoad = 1; nLoad <= 2; ++nLoad) {
        g_Asked.clear();
        ASSERT_TRUE(g_TavrelServerPlugin.LoadPlugin(ServingEngineFactory, nullptr));
        EXPECT_EQ(g_Asked, expected) << "load " << nLoad;
        g_TavrelServerPlugin.UnloadPlugin();
    }
}

// Load starts the math library as a server's plug-in does: with every instruction set the
// processor reports, output and source gamma alike (2.2), no brightness lift and overbright
// factor 2. The library starts once per process, so this needs a process of its own.
class MathAtLoadTest : public PluginTest {
protected:
    void TearDown() override {
        PluginTest::TearDown();
        Tier0_SetFeatureBits(Tier0_DetectFeatureBits());
    }
};

TEST_F(MathAtLoadTest, StartsWithTheServersColourSettingsAndEveryInstructionSet) {
    if (g_bMathInitialized) {
        GTEST_SKIP() << "the math library started earlier in this process; run this case alone";
    }
    Tier0_SetFeatureBits(0x78); // 3DNow!, SSE, SSE2 and feature bit 6
    Load();

    EXPECT_TRUE(g_bMath3DNowActive);
    EXPECT_TRUE(g_bMathSSEActive);
    EXPECT_TRUE(g_bMathSSE2Active);
    EXPECT_TRUE(g_bMathFeatureBit6Active);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(g_SourceToCorrected[i], i) << "source and output gamma differ";
    }
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(g_LinearToCorrected[i], g_LinearToSource[i]) << "a brightness lift at " << i;
    }
    EXPECT_EQ(g_LinearToSource[1], 10) << "gamma 2.2";
    EXPECT_EQ(g_OverbrightToCorrected[1024], 0.5f) << "overbright factor 2";
}

} // namespace
