// The stand-in host's calls by position against a plug-in made of ordinary virtual member
// functions: whatever the compiler's own member-call convention expects (on 32-bit Windows, the
// object in ECX and the callee clearing the stack), the raw entries must deliver the object, every
// argument and the result unchanged.
#include "tools/host/plugin_by_position.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// Kept outside the object, so a call that delivers the wrong object still leaves a record.
struct CallRecord {
    // -1 means that no entry ran; because each test resets to this, a call that reaches no entry
    // fails the position check.
    int m_nPosition = -1;
    const void* m_pThis = nullptr;
    std::string m_strArguments;
};

// Shared by every case and reset at the start of each test, so only the call under test can fill
// it.
CallRecord g_LastCall;

// Streams each argument followed by ';'. No arguments give "", and Record(5, this, "map_one")
// gives "map_one;". void pointers stream as addresses, char pointers as their text, and bools as 1
// or 0, because no boolalpha is set.
template <typename... Arguments> void Record(int nPosition, const void* pThis, Arguments... args) {
    std::ostringstream text;
    ((text << args << ';'), ...);
    // Each call replaces the whole record, so only the last call counts.
    g_LastCall = CallRecord{nPosition, pThis, text.str()};
}

// GetDescription returns this array's address, and the expected result is that same address as
// text, so returning a copy of the text would fail.
const char DESCRIPTION[] = "recording plug-in";

// Declared in table order and with nothing else virtual, so the compiler puts each operation at
// the position the host calls.
class CRecordingPlugin {
public:
    // The factories are recorded as void* so they stream as addresses that match the Text(...)
    // values in the case table.
    virtual bool LoadPlugin(InterfaceFactory pfnEngine, InterfaceFactory pfnGameServer) {
        Record(0, this, reinterpret_cast<void*>(pfnEngine), reinterpret_cast<void*>(pfnGameServer));
        return true;
    }
    virtual void UnloadPlugin() { Record(1, this); }
    virtual void PausePlugin() { Record(2, this); }
    virtual void UnpausePlugin() { Record(3, this); }
    virtual const char* GetDescription() {
        Record(4, this);
        return DESCRIPTION;
    }
    // The map name is a char pointer, so its text is recorded, not its address.
    virtual void OnLevelInit(const char* pszMapName) { Record(5, this, pszMapName); }
    virtual void OnServerActivate(void* pEntityList, int nEntityCount, int nMaxClients) {
        Record(6, this, pEntityList, nEntityCount, nMaxClients);
    }
    // Recorded as 1 or 0, so both bool values are checked by the two OnGameFrame cases.
    virtual void OnGameFrame(bool bSimulating) { Record(7, this, bSimulating); }
    virtual void OnLevelShutdown() { Record(8, this); }
    virtual void OnClientActive(void* pEntity) { Record(9, this, pEntity); }
    virtual void OnClientDisconnect(void* pEntity) { Record(10, this, pEntity); }
    virtual void OnClientPutInServer(void* pEntity, const char* pszPlayerName) {
        Record(11, this, pEntity, pszPlayerName);
    }
    virtual void OnSetCommandClient(int nClientIndex) { Record(12, this, nClientIndex); }
    virtual void OnClientSettingsChanged(void* pEntity) { Record(13, this, pEntity); }
    // Takes the most arguments of any entry, mixing pointers, strings and an int, so a shifted or
    // dropped argument shows in the record.
    virtual int OnClientConnect(bool* pbAllowConnect, void* pEntity, const char* pszName,
                                const char* pszAddress, char* pszRejectMessage,
                                int nRejectMessageLength) {
        // The bool and char pointers are cast to void* so they record as addresses; as char* the
        // reject buffer would be read as text.
        Record(14, this, static_cast<void*>(pbAllowConnect), pEntity, pszName, pszAddress,
               static_cast<void*>(pszRejectMessage), nRejectMessageLength);
        // The int entries return 2, 1 and 3, distinct values, so a result taken from the wrong
        // entry is caught.
        return 2;
    }
    virtual int OnClientCommand(void* pEntity, const void* pArguments) {
        Record(15, this, pEntity, pArguments);
        return 1;
    }
    virtual int OnNetworkIdValidated(const char* pszUserName, const char* pszNetworkId) {
        Record(16, this, pszUserName, pszNetworkId);
        return 3;
    }
    virtual void OnCvarQueryFinished(int nQueryCookie, void* pEntity, int nStatus,
                                     const char* pszVariableName, const char* pszVariableValue) {
        Record(17, this, nQueryCookie, pEntity, nStatus, pszVariableName, pszVariableValue);
    }
};

// Two separate factories, so passing them in swapped order changes the recorded text.
void* ServeNothing(const char*, int*) {
    return nullptr;
}
void* AlsoServeNothing(const char*, int*) {
    return nullptr;
}

// Two ints give two different addresses, one for the entity and one for the command arguments, so
// swapping them shows up.
int g_Entity[2];
void* const ENTITY = &g_Entity[0];
const void* const ARGUMENTS = &g_Entity[1];
// Only its address travels; the plug-in never writes through it.
bool g_bAllow = true;
// Eight bytes, matching the length the OnClientConnect case passes with it.
char g_szRejectMessage[8];

// Formats an address exactly as Record streams a void*, so expected and recorded text agree on any
// platform.
std::string Text(const void* pAddress) {
    std::ostringstream text;
    text << pAddress;
    return text.str();
}

// One row of the table: a label, the expected position, a call that returns the result as text (""
// for void), and the expected argument and result text.
struct PositionCase {
    const char* m_pszLabel;
    int m_nPosition;
    std::function<std::string(const CPluginByPosition&)> m_Call; // the result, as text
    std::string m_strArguments;
    std::string m_strResult;
};

// gtest prints a parameter with this, so a failure shows only the row's label.
void PrintTo(const PositionCase& position, std::ostream* pStream) {
    *pStream << position.m_pszLabel;
}

class CallByPosition : public testing::TestWithParam<PositionCase> {};

TEST_P(CallByPosition, DeliversTheObjectTheArgumentsAndTheResult) {
    // A local object, so the recorded this can be compared with an address that no other case
    // shares.
    CRecordingPlugin plugin;
    CPluginByPosition caller(&plugin);
    // Clears what the previous case left, so stale data cannot satisfy the checks below.
    g_LastCall = CallRecord{};
    // The caller calls through the plug-in's table by position, not through CRecordingPlugin's own
    // methods.
    std::string strResult = GetParam().m_Call(caller);
    EXPECT_EQ(g_LastCall.m_nPosition, GetParam().m_nPosition);
    // Checks that the object arrived as the callee's this, not shifted into the first argument.
    EXPECT_EQ(g_LastCall.m_pThis, static_cast<const void*>(&plugin));
    EXPECT_EQ(g_LastCall.m_strArguments, GetParam().m_strArguments);
    // Void entries give "" through None, so this checks results only for the int, bool and pointer
    // entries.
    EXPECT_EQ(strResult, GetParam().m_strResult);
}

// Fits a void call to the table's string-returning shape and gives "" as its result.
std::string None(const std::function<void()>& call) {
    call();
    return "";
}

// The last argument names each test after its label, so labels must be unique, valid test names;
// the two OnGameFrame rows use different labels for that reason.
INSTANTIATE_TEST_SUITE_P(
    Positions, CallByPosition,
    testing::Values(
        PositionCase{"LoadPlugin", 0,
                     [](const CPluginByPosition& plugin) {
                         // The bool true becomes "1" through std::to_string, which is the expected
                         // result below.
                         return std::to_string(plugin.LoadPlugin(&ServeNothing, &AlsoServeNothing));
                     },
                     Text(reinterpret_cast<void*>(&ServeNothing)) + ";" +
                         Text(reinterpret_cast<void*>(&AlsoServeNothing)) + ";",
                     "1"},
        PositionCase{
            "UnloadPlugin", 1,
            [](const CPluginByPosition& plugin) { return None([&] { plugin.UnloadPlugin(); }); },
            "", ""},
        PositionCase{
            "PausePlugin", 2,
            [](const CPluginByPosition& plugin) { return None([&] { plugin.PausePlugin(); }); }, "",
            ""},
        PositionCase{
            "UnpausePlugin", 3,
            [](const CPluginByPosition& plugin) { return None([&] { plugin.UnpausePlugin(); }); },
            "", ""},
        PositionCase{"GetDescription", 4,
                     [](const CPluginByPosition& plugin) { return Text(plugin.GetDescription()); },
                     "", Text(DESCRIPTION)},
        PositionCase{"OnLevelInit", 5,
                     [](const CPluginByPosition& plugin) {
                         // A string literal, so the expected argument text is the name itself
                         // followed by ';'.
                         return None([&] { plugin.OnLevelInit("map_one"); });
                     },
                     "map_one;", ""},
        PositionCase{"OnServerActivate", 6,
                     [](const CPluginByPosition& plugin) {
                         // A negative count checks that the sign survives the call; 32 checks the
                         // third argument.
                         return None([&] { plugin.OnServerActivate(ENTITY, -5, 32); });
                     },
                     Text(ENTITY) + ";-5;32;", ""},
        PositionCase{
            "OnGameFrameSimulating", 7,
            [](const CPluginByPosition& plugin) { return None([&] { plugin.OnGameFrame(true); }); },
            "1;", ""},
        PositionCase{"OnGameFrameIdle", 7,
                     [](const CPluginByPosition& plugin) {
                         // false must arrive as false, recorded as "0;"; a stray nonzero value
                         // would record "1;".
                         return None([&] { plugin.OnGameFrame(false); });
                     },
                     "0;", ""},
        PositionCase{
            "OnLevelShutdown", 8,
            [](const CPluginByPosition& plugin) { return None([&] { plugin.OnLevelShutdown(); }); },
            "", ""},
        PositionCase{"OnClientActive", 9,
                     [](const CPluginByPosition& plugin) {
                         return None([&] { plugin.OnClientActive(ENTITY); });
                     },
                     Text(ENTITY) + ";", ""},
        PositionCase{"OnClientDisconnect", 10,
                     [](const CPluginByPosition& plugin) {
                         return None([&] { plugin.OnClientDisconnect(ENTITY); });
                     },
                     Text(ENTITY) + ";", ""},
        PositionCase{"OnClientPutInServer", 11,
                     [](const CPluginByPosition& plugin) {
                         // Mixes a pointer and a string, so their order is checked.
                         return None([&] { plugin.OnClientPutInServer(ENTITY, "player"); });
                     },
                     Text(ENTITY) + ";player;", ""},
        PositionCase{"OnSetCommandClient", 12,
                     [](const CPluginByPosition& plugin) {
                         // A lone int argument; the record reads "7;".
                         return None([&] { plugin.OnSetCommandClient(7); });
                     },
                     "7;", ""},
        PositionCase{"OnClientSettingsChanged", 13,
                     [](const CPluginByPosition& plugin) {
                         return None([&] { plugin.OnClientSettingsChanged(ENTITY); });
                     },
                     Text(ENTITY) + ";", ""},
        PositionCase{"OnClientConnect", 14,
                     [](const CPluginByPosition& plugin) {
                         // The reject buffer and its length travel together; both are checked as
                         // an address and 8.
                         return std::to_string(plugin.OnClientConnect(
                             &g_bAllow, ENTITY, "player", "10.0.0.1:27005", g_szRejectMessage, 8));
                     },
                     Text(&g_bAllow) + ";" + Text(ENTITY) + ";player;10.0.0.1:27005;" +
                         Text(g_szRejectMessage) + ";8;",
                     "2"},
        PositionCase{"OnClientCommand", 15,
                     [](const CPluginByPosition& plugin) {
                         // Both arguments are addresses from g_Entity, so the expected text is two
                         // addresses.
                         return std::to_string(plugin.OnClientCommand(ENTITY, ARGUMENTS));
                     },
                     Text(ENTITY) + ";" + Text(ARGUMENTS) + ";", "1"},
        PositionCase{"OnNetworkIdValidated", 16,
                     [](const CPluginByPosition& plugin) {
                         // Two strings in a row, so swapping them changes "player;ID:0:1:2;".
                         return std::to_string(plugin.OnNetworkIdValidated("player", "ID:0:1:2"));
                     },
                     "player;ID:0:1:2;", "3"},
        PositionCase{"OnCvarQueryFinished", 17,
                     [](const CPluginByPosition& plugin) {
                         // Five arguments of mixed kinds with a negative status, checked in order
                         // as "41;<entity>;-2;sv_cheats;0;".
                         return None(
                             [&] { plugin.OnCvarQueryFinished(41, ENTITY, -2, "sv_cheats", "0"); });
                     },
                     "41;" + Text(ENTITY) + ";-2;sv_cheats;0;", ""}),
    [](const testing::TestParamInfo<PositionCase>& info) { return info.param.m_pszLabel; });

} // namespace
