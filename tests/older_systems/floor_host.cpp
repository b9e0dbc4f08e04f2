// A host as small as a server of the oldest supported system could run: built to need nothing
// newer than glibc 2.17 and no C++ run time (floor_host_glibc.cpp), so that it runs under an old
// system's own program loader and libraries. It loads the runtime library first and globally, as
// a server has it loaded before any plug-in, then the module; it loads the plug-in with an engine
// that serves only the engine server, runs frames until the module relays TEXT, and unloads.
//
//   floor_host RUNTIME_LIBRARY MODULE TEXT
//
// Prints "floor-host: loaded on glibc VERSION" once the plug-in is loaded, naming the C library it
// runs on, then "relayed COMMAND" for each command the module issues. Exit status: 0 once TEXT was
// relayed, 1 when it was not within a minute's frames, 2 when the libraries or the plug-in would
// not load.
#include "host/engine_server.h"
#include "host/server_plugin_callbacks.h"
#include "tools/host/plugin_by_position.h"
#include "tools/host/stand_in_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <gnu/libc-version.h>

namespace {

constexpr int FRAMES_PER_SECOND = 100;
constexpr int MOST_FRAMES = 60 * FRAMES_PER_SECOND;

using Entry = void*;

struct RawEngineServer {
    Entry* m_pTable;
};

const char* g_pszAwaitedText = nullptr;
bool g_bAwaitedTextRelayed = false;

void IssueServerCommand(void* /*pThis*/, const char* pszText) {
    // The module ends each command with a newline, as the console expects.
    size_t nLength = std::strlen(pszText);
    if (nLength > 0 && pszText[nLength - 1] == '\n') {
        --nLength;
    }
    std::printf("relayed %.*s\n", static_cast<int>(nLength), pszText);
    std::fflush(stdout);
    if (std::strlen(g_pszAwaitedText) == nLength &&
        std::strncmp(pszText, g_pszAwaitedText, nLength) == 0) {
        g_bAwaitedTextRelayed = true;
    }
}

void UnservedOperation(void* /*pThis*/) {
    std::fprintf(stderr, "floor-host: the module called an engine-server operation the host "
                         "does not serve\n");
    std::abort();
}

RawEngineServer* EngineServer() {
    static Entry s_Table[ENGINE_SERVER_POSITIONS];
    static RawEngineServer s_EngineServer{s_Table};
    if (s_Table[0] == nullptr) {
        for (Entry& pEntry : s_Table) {
            pEntry = reinterpret_cast<Entry>(&UnservedOperation);
        }
        s_Table[ENGINE_SERVER_ISSUE_SERVER_COMMAND] = reinterpret_cast<Entry>(&IssueServerCommand);
    }
    return &s_EngineServer;
}

void* Serve(void* pInterface, int* pnStatus) {
    if (pnStatus != nullptr) {
        *pnStatus = pInterface != nullptr ? INTERFACE_STATUS_OK : INTERFACE_STATUS_FAILED;
    }
    return pInterface;
}

// The engine server alone: without the console-variable service the module registers nothing.
void* EngineFactory(const char* pszName, int* pnStatus) {
    return Serve(std::strcmp(pszName, ENGINE_SERVER_INTERFACE_NAME) == 0 ? EngineServer() : nullptr,
                 pnStatus);
}

void* GameServerFactory(const char* /*pszName*/, int* pnStatus) {
    return Serve(nullptr, pnStatus);
}

int Fail(const char* pszWhat, const char* pszWhy) {
    std::fprintf(stderr, "floor-host: %s: %s\n", pszWhat, pszWhy != nullptr ? pszWhy : "");
    return 2;
}

} // namespace

int main(int nArguments, char** ppArguments) {
    if (nArguments != 4) {
        std::fprintf(stderr, "usage: floor_host RUNTIME_LIBRARY MODULE TEXT\n");
        return 2;
    }
    g_pszAwaitedText = ppArguments[3];

    void* hRuntimeLibrary = dlopen(ppArguments[1], RTLD_NOW | RTLD_GLOBAL);
    if (hRuntimeLibrary == nullptr) {
        return Fail(ppArguments[1], dlerror());
    }
    void* hModule = dlopen(ppArguments[2], RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr) {
        return Fail(ppArguments[2], dlerror());
    }
    auto pfnCreateInterface = reinterpret_cast<InterfaceFactory>(dlsym(hModule, "CreateInterface"));
    if (pfnCreateInterface == nullptr) {
        return Fail(ppArguments[2], dlerror());
    }
    void* pPlugin = pfnCreateInterface(SERVER_PLUGIN_CALLBACKS_INTERFACE_NAME, nullptr);
    if (pPlugin == nullptr) {
        return Fail(ppArguments[2], "serves no plug-in");
    }
    const CPluginByPosition plugin(pPlugin);
    if (!plugin.LoadPlugin(&EngineFactory, &GameServerFactory)) {
        return Fail(ppArguments[2], "the plug-in refused to load");
    }
    std::printf("floor-host: loaded on glibc %s\n", gnu_get_libc_version());
    std::fflush(stdout);

    const timespec frameTime{0, 1000000000L / FRAMES_PER_SECOND};
    for (int nFrame = 0; nFrame < MOST_FRAMES && !g_bAwaitedTextRelayed; ++nFrame) {
        plugin.OnGameFrame(true);
        nanosleep(&frameTime, nullptr);
    }
    plugin.UnloadPlugin();
    dlclose(hModule);
    dlclose(hRuntimeLibrary);
    if (!g_bAwaitedTextRelayed) {
        std::fprintf(stderr, "floor-host: \"%s\" was not relayed in %d frames\n", g_pszAwaitedText,
                     MOST_FRAMES);
        return 1;
    }
    return 0;
}
