// The library connection: which factory is asked for which name, and what connect and
// disconnect leave behind.
#include "connect/library_connection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Two factories whose served names each test chooses; every request is logged.
struct CFakeFactory {
    // Names this factory answers. Any other name gets a null result and the failed status. Each
    // test fills it, and Reset empties it between tests.
    std::set<std::string> m_Served;
    // Every name passed to Serve, in call order, refused names included. Tests compare it to prove
    // which factory was asked and that a name already satisfied is not asked again.
    std::vector<std::string> m_Asked;
    // Only its address matters: tests compare the exported pointers with &m_cObject to tell which
    // factory supplied a service.
    char m_cObject = 0; // its address is what the factory serves

    // The name is logged before the decision, so refusals show up in m_Asked too. A null status
    // pointer is simply left unwritten.
    void* Serve(const char* pszName, int* pnStatus) {
        m_Asked.emplace_back(pszName);
        bool bServed = m_Served.count(pszName) != 0;
        if (pnStatus != nullptr) {
            *pnStatus = bServed ? INTERFACE_STATUS_OK : INTERFACE_STATUS_FAILED;
        }
        return bServed ? &m_cObject : nullptr;
    }
};

CFakeFactory g_First;
CFakeFactory g_Second;

// The connection functions take an array of InterfaceFactory function pointers, so each global
// instance gets a plain forwarding function.
void* FirstFactory(const char* pszName, int* pnStatus) {
    return g_First.Serve(pszName, pnStatus);
}
void* SecondFactory(const char* pszName, int* pnStatus) {
    return g_Second.Serve(pszName, pnStatus);
}

// The first entry is asked first. Passing a count of 1 limits a connect to FirstFactory alone.
const InterfaceFactory g_BothFactories[] = {FirstFactory, SecondFactory};

// Index-aligned with g_EngineSystemPointers: the object served for name i is expected in pointer
// i.
const char* const g_EngineSystemNames[] = {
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
};

// Addresses of the eleven exported pointers, in the same order as g_EngineSystemNames.
void* const* const g_EngineSystemPointers[] = {
    &g_pFileSystem,
    &g_pMaterialSystem,
    &g_pInputSystem,
    &g_pNetworkSystem,
    &g_pMaterialSystemHardwareConfig,
    &g_pDebugTextureInfo,
    &g_pVertexBufferAllocTracker,
    &g_pColorCorrectionSystem,
    &g_pRevisionControl,
    &g_pModelLibrary,
    &g_pQueuedLoader,
};

class LibraryConnectionTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Runs before and after every test so that exports and connected flags never carry over. The
    // disconnects come first, then both factories lose their logs and served sets.
    static void Reset() {
        DisconnectConsoleServices();
        DisconnectEngineSystems();
        g_First = CFakeFactory{};
        g_Second = CFakeFactory{};
    }
};

// For VEngineCvar004, First refuses and Second serves, so both are asked. For VProcessUtils001,
// First serves, so Second is never asked even though it would serve.
TEST_F(LibraryConnectionTest, FirstFactoryServingANameWinsAndIsNotAskedAgain) {
    g_First.m_Served = {"VProcessUtils001"};
    g_Second.m_Served = {"VEngineCvar004", "VProcessUtils001"};

    ConnectConsoleServices(g_BothFactories, 2);

    EXPECT_EQ(g_First.m_Asked, (std::vector<std::string>{"VEngineCvar004", "VProcessUtils001"}));
    EXPECT_EQ(g_Second.m_Asked, (std::vector<std::string>{"VEngineCvar004"}));
    EXPECT_EQ(static_cast<void*>(g_pCVar), &g_Second.m_cObject);
    // The connect is expected to leave cvar equal to g_pCVar.
    EXPECT_EQ(cvar, g_pCVar);
    EXPECT_EQ(g_pProcessUtilities, &g_First.m_cObject);
    EXPECT_TRUE(g_bConsoleServicesConnected);
}

// The first connect sets the connected flag. The second then returns before asking any factory,
// even though it has a larger count.
TEST_F(LibraryConnectionTest, SecondConnectWhileConnectedAsksNoFactory) {
    g_First.m_Served = {"VEngineCvar004"};
    ConnectConsoleServices(g_BothFactories, 1);
    g_First.m_Asked.clear();

    ConnectConsoleServices(g_BothFactories, 2);

    EXPECT_TRUE(g_First.m_Asked.empty());
    EXPECT_TRUE(g_Second.m_Asked.empty());
}

// A count of 0 asks no factory but still sets the flag. That flag blocks the count-1 connect until
// DisconnectConsoleServices clears it.
TEST_F(LibraryConnectionTest, ConnectWithNoFactoriesMarksConnectedUntilDisconnect) {
    g_First.m_Served = {"VEngineCvar004", "VProcessUtils001"};

    ConnectConsoleServices(g_BothFactories, 0);
    EXPECT_TRUE(g_bConsoleServicesConnected);
    ConnectConsoleServices(g_BothFactories, 1);
    EXPECT_TRUE(g_First.m_Asked.empty());
    EXPECT_EQ(g_pCVar, nullptr);

    DisconnectConsoleServices();
    ConnectConsoleServices(g_BothFactories, 1);
    EXPECT_EQ(static_cast<void*>(g_pCVar), &g_First.m_cObject);
}

TEST_F(LibraryConnectionTest, DisconnectClearsBothExportsAndTheFlag) {
    g_First.m_Served = {"VEngineCvar004", "VProcessUtils001"};
    ConnectConsoleServices(g_BothFactories, 1);

    DisconnectConsoleServices();

    EXPECT_EQ(cvar, nullptr);
    EXPECT_EQ(g_pCVar, nullptr);
    EXPECT_EQ(g_pProcessUtilities, nullptr);
    EXPECT_FALSE(g_bConsoleServicesConnected);
}

// The flag is clear, so the disconnect has nothing to undo and leaves the pointers alone. The test
// nulls them itself because the TearDown disconnect would leave them too.
TEST_F(LibraryConnectionTest, DisconnectWhenNeverConnectedChangesNothing) {
    // Pointers set by someone else survive a disconnect that has nothing to undo.
    auto* pService = reinterpret_cast<ConsoleVariableService*>(&g_First.m_cObject);
    g_pCVar = pService;
    cvar = pService;

    DisconnectConsoleServices();

    EXPECT_EQ(g_pCVar, pService);
    EXPECT_EQ(cvar, pService);
    g_pCVar = nullptr;
    cvar = nullptr;
}

// First serves two names and Second serves all eleven. Every name reaches First in table order,
// and only the names First refused go on to Second.
TEST_F(LibraryConnectionTest, EngineSystemsAskedInOrderAndOnlyWhileMissing) {
    g_First.m_Served = {"VFileSystem017", "VP4001"};
    g_Second.m_Served = {g_EngineSystemNames, g_EngineSystemNames + 11};

    ConnectEngineSystems(g_BothFactories, 2);

    EXPECT_EQ(g_First.m_Asked,
              std::vector<std::string>(g_EngineSystemNames, g_EngineSystemNames + 11));
    std::vector<std::string> expectedSecond;
    for (const char* pszName : g_EngineSystemNames) {
        if (g_First.m_Served.count(pszName) == 0) {
            expectedSecond.emplace_back(pszName);
        }
    }
    EXPECT_EQ(g_Second.m_Asked, expectedSecond);
    // Pointer i must hold First's object where First served name i, and Second's object otherwise.
    for (size_t i = 0; i < 11; ++i) {
        void* pExpected = g_First.m_Served.count(g_EngineSystemNames[i]) ? &g_First.m_cObject
                                                                         : &g_Second.m_cObject;
        EXPECT_EQ(*g_EngineSystemPointers[i], pExpected) << g_EngineSystemNames[i];
    }
}

// The disconnect nulls all eleven pointers, so the reconnect finds every system missing and asks
// for each one once more.
TEST_F(LibraryConnectionTest, ReconnectAfterDisconnectAsksForAllElevenAgain) {
    g_First.m_Served = {g_EngineSystemNames, g_EngineSystemNames + 11};
    ConnectEngineSystems(g_BothFactories, 1);
    DisconnectEngineSystems();
    for (void* const* ppSystem : g_EngineSystemPointers) {
        EXPECT_EQ(*ppSystem, nullptr);
    }
    g_First.m_Asked.clear();

    ConnectEngineSystems(g_BothFactories, 1);

    EXPECT_EQ(g_First.m_Asked.size(), 11u);
}

} // namespace
