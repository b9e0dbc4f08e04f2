// The built module, loaded as a server loads it and called only by position: its export, every
// plug-in operation at its place in the table, and the relay reaching the engine's entry 36.
#include "platform/module/command_pipe.h"
#include "plugin/command_protocol.h"
#include "tests/integration/loaded_module.h"
#include "tests/support/test_client.h"
#include "tools/host/plugin_by_position.h"
#include "tools/host/stand_in_console_service.h"
#include "tools/host/stand_in_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The exact name the module serves; the near misses below must all be refused.
const char PLUGIN_INTERFACE[] = "ISERVERPLUGINCALLBACKS002";

std::vector<std::string> g_IssuedCommands;

void RecordCommand(const char* pszText, void*) {
    g_IssuedCommands.emplace_back(pszText);
}

// A factory that serves nothing and, when asked, reports failure; used to make the engine lookup
// of a load fail.
void* ServeNothing(const char*, int* pnStatus) {
    if (pnStatus != nullptr) {
        *pnStatus = INTERFACE_STATUS_FAILED;
    }
    return nullptr;
}

// Holds the pipe's name the way another process would, until released.
class CNameHolder {
public:
    // Takes the pipe's name at construction; Holds() is false when the name was already taken, so
    // it both blocks a load and proves the name free.
    CNameHolder() : m_hPipe(CreateCommandPipe(COMMAND_PIPE_NAME)) {}
    ~CNameHolder() {
        // Only a handle actually obtained is closed.
        if (Holds()) {
            CloseCommandPipe(m_hPipe);
        }
    }
    bool Holds() const { return m_hPipe != INVALID_COMMAND_PIPE_HANDLE; }

private:
    CommandPipeHandle m_hPipe;
};

// Opens the module without loading the plug-in; each case loads it when it needs to.
class LoadedModule : public testing::Test {
protected:
    void SetUp() override {
        g_IssuedCommands.clear();
        SetServerCommandSink(&RecordCommand, nullptr);
        std::string strError;
        ASSERT_TRUE(m_Module.Open(&strError)) << strError;
        // The raw export, for the lookup cases that call it without loading.
        m_pfnCreateInterface = m_Module.CreateInterfaceExport();
        m_Plugin = CPluginByPosition(m_Module.Plugin());
    }

    // Unloads only a plug-in whose load succeeded and was not unloaded by the case.
    void TearDown() override {
        if (m_bPluginLoaded) {
            m_Plugin.UnloadPlugin();
        }
        m_Module.Close();
        SetServerCommandSink(nullptr, nullptr);
    }

    // Keeps the result so TearDown knows whether an unload is still owed.
    bool Load(InterfaceFactory pfnEngineFactory = &StandInEngineFactory) {
        m_bPluginLoaded = m_Plugin.LoadPlugin(pfnEngineFactory, &StandInGameServerFactory);
        return m_bPluginLoaded;
    }

    // A client writes one message and leaves; the next frame must hand it to the engine.
    void ExpectRelayWorks(const std::string& strMessage) {
        CTestClient client;
        ASSERT_TRUE(client.Connect(COMMAND_PIPE_NAME));
        ASSERT_TRUE(client.Send(strMessage));
        // Disconnecting before the frame leaves the whole message waiting for it.
        client.Disconnect();
        // Cleared after sending, so only what this frame issues is compared.
        g_IssuedCommands.clear();
        m_Plugin.OnGameFrame(true);
        // Exactly one command, the message with a newline added.
        EXPECT_EQ(g_IssuedCommands, std::vector<std::string>{strMessage + "\n"});
    }

    CLoadedModule m_Module;
    InterfaceFactory m_pfnCreateInterface = nullptr;
    CPluginByPosition m_Plugin{nullptr};
    bool m_bPluginLoaded = false;
};

struct LookupCase {
    const char* m_pszLabel;
    const char* m_pszName;
};

void PrintTo(const LookupCase& lookup, std::ostream* pStream) {
    *pStream << lookup.m_pszLabel;
}

class InterfaceLookup : public LoadedModule, public testing::WithParamInterface<LookupCase> {};

TEST_P(InterfaceLookup, NearMissNamesAreNotServed) {
    // -7 is never a real status, so the check proves the status was written.
    int nStatus = -7;
    EXPECT_EQ(m_pfnCreateInterface(GetParam().m_pszName, &nStatus), nullptr);
    EXPECT_EQ(nStatus, INTERFACE_STATUS_FAILED);
    // A null status pointer must be accepted and still give no object.
    EXPECT_EQ(m_pfnCreateInterface(GetParam().m_pszName, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, InterfaceLookup,
                         testing::Values(LookupCase{"LowerCase", "iserverplugincallbacks002"},
                                         LookupCase{"MixedCase", "IServerPluginCallbacks002"},
                                         LookupCase{"OlderVersion", "ISERVERPLUGINCALLBACKS001"},
                                         LookupCase{"NewerVersion", "ISERVERPLUGINCALLBACKS003"},
                                         LookupCase{"VersionCut", "ISERVERPLUGINCALLBACKS00"},
                                         LookupCase{"VersionLonger", "ISERVERPLUGINCALLBACKS0020"},
                                         LookupCase{"Empty", ""}),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                             return info.param.m_pszLabel;
                         });

// Each lookup, with or without a status pointer, returns the one object and INTERFACE_STATUS_OK.
TEST_F(LoadedModule, PluginNameServesOneObjectWithStatusZero) {
    int nFirstStatus = -7;
    int nSecondStatus = -7;
    void* pFirst = m_pfnCreateInterface(PLUGIN_INTERFACE, &nFirstStatus);
    void* pSecond = m_pfnCreateInterface(PLUGIN_INTERFACE, &nSecondStatus);
    EXPECT_EQ(nFirstStatus, INTERFACE_STATUS_OK);
    EXPECT_EQ(nSecondStatus, INTERFACE_STATUS_OK);
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(m_pfnCreateInterface(PLUGIN_INTERFACE, nullptr), pFirst);
}

TEST_F(LoadedModule, ExportsTheConsoleServicePointers) {
    EXPECT_NE(m_Module.Symbol("cvar"), nullptr);
    EXPECT_NE(m_Module.Symbol("g_pCVar"), nullptr);
}

TEST_F(LoadedModule, DescriptionNamesThePluginAndStaysTheSame) {
    ASSERT_TRUE(Load());
    std::string strDescription = m_Plugin.GetDescription();
    // The description starts with "Tavrel, " and has more after it; a second call gives the same
    // text.
    EXPECT_EQ(strDescription.rfind("Tavrel, ", 0), 0u) << strDescription;
    EXPECT_GT(strDescription.size(), std::strlen("Tavrel, "));
    EXPECT_EQ(m_Plugin.GetDescription(), strDescription);
}

TEST_F(LoadedModule, LoadFailsWhileAnotherHolderHasThePipeName) {
    {
        CNameHolder holder;
        ASSERT_TRUE(holder.Holds());
        // The name is held, so the load must fail.
        EXPECT_FALSE(Load());
        // The host may unload a plug-in whose load failed; that must not touch the holder's pipe.
        m_Plugin.UnloadPlugin();
    }
    // The failed load kept no handle: once the name is free, a load takes it and relays.
    ASSERT_TRUE(Load());
    ExpectRelayWorks("status");
}

// A load whose engine lookup fails must leave the name free, so a holder created afterwards gets
// it.
TEST_F(LoadedModule, LoadFailsWithoutTheEngineServerAndLeavesThePipeNameFree) {
    EXPECT_FALSE(Load(&ServeNothing));
    CNameHolder holder;
    EXPECT_TRUE(holder.Holds());
}

TEST_F(LoadedModule, SecondUnloadIsHarmlessAndTheNameIsFreeAfterwards) {
    ASSERT_TRUE(Load());
    // The second unload must do nothing; the flag is cleared so TearDown does not unload a third
    // time.
    m_Plugin.UnloadPlugin();
    m_Plugin.UnloadPlugin();
    m_bPluginLoaded = false;
    CNameHolder holder;
    EXPECT_TRUE(holder.Holds());
}

// A second load reaches the same object while it is loaded, with whatever factory the host
// passes this time.
class SecondLoad : public LoadedModule, public testing::WithParamInterface<InterfaceFactory> {};

// A second load returns false and the first load's relay keeps working; after unload the name is
// free and a new load relays again.
TEST_P(SecondLoad, ChangesNothingAndUnloadFreesTheName) {
    ASSERT_TRUE(Load());
    EXPECT_FALSE(m_Plugin.LoadPlugin(GetParam(), &StandInGameServerFactory));
    ExpectRelayWorks("echo still-serving");

    m_Plugin.UnloadPlugin();
    m_bPluginLoaded = false;
    {
        CNameHolder holder;
        EXPECT_TRUE(holder.Holds()) << "unload left the pipe's name held";
    }
    ASSERT_TRUE(Load());
    ExpectRelayWorks("echo loaded-again");
}

INSTANTIATE_TEST_SUITE_P(Factories, SecondLoad,
                         testing::Values(&StandInEngineFactory, &ServeNothing),
                         [](const testing::TestParamInfo<InterfaceFactory>& info) {
                             return info.param == &StandInEngineFactory ? "SameFactory"
                                                                        : "FactoryServingNothing";
                         });

// Both exports hold the console service from load to unload, and nothing outside that.
TEST_F(LoadedModule, LoadConnectsTheConsoleServiceAndUnloadForgetsIt) {
    // The symbols are addresses of the module's pointer variables; dereferencing reads what the
    // module holds now.
    void* const* ppCvar = static_cast<void* const*>(m_Module.Symbol("cvar"));
    void* const* ppCVarAlias = static_cast<void* const*>(m_Module.Symbol("g_pCVar"));
    ASSERT_NE(ppCvar, nullptr);
    ASSERT_NE(ppCVarAlias, nullptr);
    // Null before load.
    EXPECT_EQ(*ppCvar, nullptr);

    ASSERT_TRUE(Load());
    EXPECT_EQ(*ppCvar, StandInConsoleService());
    EXPECT_EQ(*ppCVarAlias, StandInConsoleService());

    m_Plugin.UnloadPlugin();
    m_bPluginLoaded = false;
    EXPECT_EQ(*ppCvar, nullptr);
    EXPECT_EQ(*ppCVarAlias, nullptr);
}

TEST_F(LoadedModule, FrameRelaysThroughTheEngineEntry) {
    ASSERT_TRUE(Load());
    // Five idle frames with nothing waiting on the pipe must issue nothing.
    for (int i = 0; i < 5; ++i) {
        m_Plugin.OnGameFrame(true);
    }
    EXPECT_TRUE(g_IssuedCommands.empty()) << "idle frames issued something";
    ExpectRelayWorks("status");
}

// Every operation that must be accepted and ignored, each at its own position. A wrong position
// would land on load, unload or the frame, and the relay check afterwards would notice.
struct IgnoredOperation {
    const char* m_pszLabel;
    // Returns the operation's result, or 0 for operations without one, so every case checks the
    // same way.
    std::function<int(const CPluginByPosition&)> m_Call;
};

void PrintTo(const IgnoredOperation& operation, std::ostream* pStream) {
    *pStream << operation.m_pszLabel;
}

class IgnoredOperations : public LoadedModule,
                          public testing::WithParamInterface<IgnoredOperation> {};

TEST_P(IgnoredOperations, ReturnContinueIssueNothingAndKeepTheRelay) {
    ASSERT_TRUE(Load());
    g_IssuedCommands.clear();
    // 0 is the result the case expects from each operation.
    EXPECT_EQ(GetParam().m_Call(m_Plugin), 0);
    EXPECT_TRUE(g_IssuedCommands.empty());
    ExpectRelayWorks("echo still relaying");
}

// Storage whose address serves as an entity; the test never reads it, and &g_EntityStandIn[1]
// gives a second distinct pointer.
int g_EntityStandIn[4];
void* const ENTITY = &g_EntityStandIn;

INSTANTIATE_TEST_SUITE_P(
    Positions, IgnoredOperations,
    testing::Values(IgnoredOperation{"PausePlugin",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.PausePlugin();
                                         return 0;
                                     }},
                    IgnoredOperation{"UnpausePlugin",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.UnpausePlugin();
                                         return 0;
                                     }},
                    IgnoredOperation{"OnLevelInit",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnLevelInit("de_map");
                                         return 0;
                                     }},
                    IgnoredOperation{"OnServerActivate",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnServerActivate(ENTITY, 1, 32);
                                         return 0;
                                     }},
                    IgnoredOperation{"OnLevelShutdown",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnLevelShutdown();
                                         return 0;
                                     }},
                    IgnoredOperation{"OnClientActive",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnClientActive(ENTITY);
                                         return 0;
                                     }},
                    IgnoredOperation{"OnClientDisconnect",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnClientDisconnect(ENTITY);
                                         return 0;
                                     }},
                    IgnoredOperation{"OnClientPutInServer",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnClientPutInServer(ENTITY, "player");
                                         return 0;
                                     }},
                    IgnoredOperation{"OnSetCommandClient",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnSetCommandClient(3);
                                         return 0;
                                     }},
                    IgnoredOperation{"OnClientSettingsChanged",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnClientSettingsChanged(ENTITY);
                                         return 0;
                                     }},
                    IgnoredOperation{"OnClientCommand",
                                     [](const CPluginByPosition& plugin) {
                                         return plugin.OnClientCommand(ENTITY, &g_EntityStandIn[1]);
                                     }},
                    IgnoredOperation{"OnNetworkIdValidated",
                                     [](const CPluginByPosition& plugin) {
                                         return plugin.OnNetworkIdValidated("player", "ID:0:1:2");
                                     }},
                    IgnoredOperation{"OnCvarQueryFinished",
                                     [](const CPluginByPosition& plugin) {
                                         plugin.OnCvarQueryFinished(7, ENTITY, 0, "sv_cheats", "0");
                                         return 0;
                                     }},
                    IgnoredOperation{"OnGameFrameNotSimulating",
                                     [](const CPluginByPosition& plugin) {
                                         // A frame that is not simulating must issue nothing; the
                                         // relay check after it runs a simulating frame.
                                         plugin.OnGameFrame(false);
                                         return 0;
                                     }}),
    [](const testing::TestParamInfo<IgnoredOperation>& info) { return info.param.m_pszLabel; });

class ClientConnect : public LoadedModule, public testing::WithParamInterface<bool> {};

// Connect must return 0 whatever the allow flag holds, and write neither the flag nor the reject
// buffer.
TEST_P(ClientConnect, ContinuesAndTouchesNeitherFlagNorRejectBuffer) {
    ASSERT_TRUE(Load());
    bool bAllow = GetParam();
    char szRejectMessage[64];
    // Every byte is set to 'x', so any write into the buffer shows up below.
    std::memset(szRejectMessage, 'x', sizeof(szRejectMessage));
    EXPECT_EQ(m_Plugin.OnClientConnect(&bAllow, ENTITY, "player", "127.0.0.1:27005",
                                       szRejectMessage, sizeof(szRejectMessage)),
              0);
    EXPECT_EQ(bAllow, GetParam());
    for (char c : szRejectMessage) {
        ASSERT_EQ(c, 'x');
    }
    EXPECT_TRUE(g_IssuedCommands.empty());
    ExpectRelayWorks("echo still relaying");
}

// Runs once with the flag true and once with it false.
INSTANTIATE_TEST_SUITE_P(AllowFlag, ClientConnect, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Allowed" : "Refused";
                         });

} // namespace
