// The raw-table engine server used by the relay's tests.
#include "tests/support/fake_engine_server.h"

#include "platform/module/linkage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The only slot the module may call. FakeEngineServer puts IssueServerCommand here, and every
// other slot traps.
constexpr int ISSUE_SERVER_COMMAND_POSITION = 36;

// Commands from slot 36, in call order. Nothing clears them except ResetFakeEngineServer, so a
// test must reset before it counts them.
std::vector<std::string> g_IssuedCommands;

void TAVREL_THISCALL IssueServerCommand(void*, const char* pszCommand) {
    g_IssuedCommands.emplace_back(pszCommand);
}

void TAVREL_THISCALL UnexpectedOperation(void*) {
    ADD_FAILURE() << "the module called an engine-server operation other than position "
                  << ISSUE_SERVER_COMMAND_POSITION;
}

// One slot for each position from 0 through 36, so the issue-command slot is the last.
void* g_Table[ISSUE_SERVER_COMMAND_POSITION + 1];

// Laid out as an object whose first word points at its table, which is all that a call by position
// reads.
struct RawObject {
    void** m_pTable;
} g_EngineServer{g_Table};

} // namespace

const std::vector<std::string>& IssuedCommands() {
    return g_IssuedCommands;
}

void ResetFakeEngineServer() {
    g_IssuedCommands.clear();
}

EngineServerInterface* FakeEngineServer() {
    // Refills every slot on each call, so the table is complete however it was left; every call
    // returns the same object.
    for (void*& pEntry : g_Table) {
        pEntry = reinterpret_cast<void*>(&UnexpectedOperation);
    }
    g_Table[ISSUE_SERVER_COMMAND_POSITION] = reinterpret_cast<void*>(&IssueServerCommand);
    return reinterpret_cast<EngineServerInterface*>(&g_EngineServer);
}

void* FakeEngineFactory(const char* pszName, int* pnStatus) {
    // An exact, case-sensitive match. pszName must not be null, since it goes to strcmp.
    bool bServed = std::strcmp(pszName, ENGINE_SERVER_INTERFACE_NAME) == 0;
    if (pnStatus != nullptr) {
        *pnStatus = bServed ? INTERFACE_STATUS_OK : INTERFACE_STATUS_FAILED;
    }
    return bServed ? FakeEngineServer() : nullptr;
}
