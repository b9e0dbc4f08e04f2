// The plug-in's table as the host sees it: one raw entry per position, each called with the
// object as its first argument in the host's member-call convention.
#include "tools/host/plugin_by_position.h"

#include "platform/module/linkage.h"

// Reads the table pointer from the object's first word. Argument types come from the call site, so
// each wrapper below fixes the exact types its entry takes.
template <typename Result, typename... Arguments>
Result CPluginByPosition::Call(PluginPosition ePosition, Arguments... arguments) const {
    using Entry = Result(TAVREL_THISCALL*)(void*, Arguments...);
    // The object's first word points at its table of entries.
    Entry* pTable = *static_cast<Entry**>(m_pPlugin);
    // The enum converts to a plain index, so PLUGIN_ON_GAME_FRAME selects the eighth entry.
    return pTable[ePosition](m_pPlugin, arguments...);
}

bool CPluginByPosition::LoadPlugin(InterfaceFactory pfnEngineFactory,
                                   InterfaceFactory pfnGameServerFactory) const {
    // Both factories are passed as function pointers, and the entry's bool comes back unchanged.
    return Call<bool>(PLUGIN_LOAD_PLUGIN, pfnEngineFactory, pfnGameServerFactory);
}
void CPluginByPosition::UnloadPlugin() const {
    Call<void>(PLUGIN_UNLOAD_PLUGIN);
}
void CPluginByPosition::PausePlugin() const {
    Call<void>(PLUGIN_PAUSE_PLUGIN);
}
void CPluginByPosition::UnpausePlugin() const {
    Call<void>(PLUGIN_UNPAUSE_PLUGIN);
}
const char* CPluginByPosition::GetDescription() const {
    return Call<const char*>(PLUGIN_GET_DESCRIPTION);
}
void CPluginByPosition::OnLevelInit(const char* pszMapName) const {
    Call<void>(PLUGIN_ON_LEVEL_INIT, pszMapName);
}
void CPluginByPosition::OnServerActivate(void* pEntityList, int nEntityCount,
                                         int nMaxClients) const {
    Call<void>(PLUGIN_ON_SERVER_ACTIVATE, pEntityList, nEntityCount, nMaxClients);
}
void CPluginByPosition::OnGameFrame(bool bSimulating) const {
    // Passed as a bool, not widened to int, because the entry type is built from the deduced
    // argument types.
    Call<void>(PLUGIN_ON_GAME_FRAME, bSimulating);
}
void CPluginByPosition::OnLevelShutdown() const {
    Call<void>(PLUGIN_ON_LEVEL_SHUTDOWN);
}
void CPluginByPosition::OnClientActive(void* pEntity) const {
    Call<void>(PLUGIN_ON_CLIENT_ACTIVE, pEntity);
}
void CPluginByPosition::OnClientDisconnect(void* pEntity) const {
    Call<void>(PLUGIN_ON_CLIENT_DISCONNECT, pEntity);
}
void CPluginByPosition::OnClientPutInServer(void* pEntity, const char* pszPlayerName) const {
    Call<void>(PLUGIN_ON_CLIENT_PUT_IN_SERVER, pEntity, pszPlayerName);
}
void CPluginByPosition::OnSetCommandClient(int nClientIndex) const {
    Call<void>(PLUGIN_ON_SET_COMMAND_CLIENT, nClientIndex);
}
void CPluginByPosition::OnClientSettingsChanged(void* pEntity) const {
    Call<void>(PLUGIN_ON_CLIENT_SETTINGS_CHANGED, pEntity);
}
int CPluginByPosition::OnClientConnect(bool* pbAllowConnect, void* pEntity, const char* pszName,
                                       const char* pszAddress, char* pszRejectMessage,
                                       int nRejectMessageLength) const {
    // All six pointers and the length are forwarded untouched, so the flag, entity and message
    // buffer must stay valid for the duration of the call; the int is the entry's answer as is.
    return Call<int>(PLUGIN_ON_CLIENT_CONNECT, pbAllowConnect, pEntity, pszName, pszAddress,
                     pszRejectMessage, nRejectMessageLength);
}
int CPluginByPosition::OnClientCommand(void* pEntity, const void* pArguments) const {
    // pArguments stays opaque; the host never looks inside it.
    return Call<int>(PLUGIN_ON_CLIENT_COMMAND, pEntity, pArguments);
}
int CPluginByPosition::OnNetworkIdValidated(const char* pszUserName,
                                            const char* pszNetworkId) const {
    return Call<int>(PLUGIN_ON_NETWORK_ID_VALIDATED, pszUserName, pszNetworkId);
}
void CPluginByPosition::OnCvarQueryFinished(int nQueryCookie, void* pEntity, int nStatus,
                                            const char* pszVariableName,
                                            const char* pszVariableValue) const {
    // The cookie comes before the entity, matching the entry's parameter order; swapping them
    // would still compile, because both are deduced.
    Call<void>(PLUGIN_ON_CVAR_QUERY_FINISHED, nQueryCookie, pEntity, nStatus, pszVariableName,
               pszVariableValue);
}
