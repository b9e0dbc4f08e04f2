// The platform pipe's four operations over FakePipeClients(), linked in place of the real ones.
#include "fuzz/fake_command_pipe.h"

#include "platform/module/command_pipe.h"

#include <cstdlib>
#include <cstring>

namespace {

// The simulated clients in arrival order. Only the front client is the connection being served,
// and reads and recycling act on it alone.
std::deque<FakePipeClient> g_Clients;
// Set once a read finds a front client, and cleared by RecycleCommandPipe, which aborts unless it
// is set. A client must therefore be read from before it can be dropped.
bool g_bAccepted = false;
bool g_bOpen = false;
// Only its address is used, as the one handle that counts as valid; its value is never read.
char g_cPipeObject;

void Require(bool bCondition) {
    if (!bCondition) {
        std::abort();
    }
}

} // namespace

std::deque<FakePipeClient>& FakePipeClients() {
    return g_Clients;
}

bool FakePipeFrontAccepted() {
    return g_bAccepted;
}

void ResetFakePipe() {
    g_Clients.clear();
    g_bAccepted = false;
    g_bOpen = false;
}

CommandPipeHandle CreateCommandPipe(const char*) {
    // Only one pipe may be open at a time, so a second create before a close gets the invalid
    // handle. The name is ignored.
    if (g_bOpen) {
        return INVALID_COMMAND_PIPE_HANDLE;
    }
    g_bOpen = true;
    return &g_cPipeObject;
}

CommandPipeRead ReadCommandPipe(CommandPipeHandle hPipe, void* pBuffer, uint32_t nMaxBytes,
                                uint32_t* pnBytesRead) {
    if (hPipe != &g_cPipeObject || !g_bOpen) {
        return CommandPipeRead::Failed;
    }
    if (g_Clients.empty()) {
        return CommandPipeRead::NoData;
    }
    g_bAccepted = true;
    FakePipeClient& client = g_Clients.front();
    if (client.m_Messages.empty()) {
        // ClientGone is reported only once the departed client's queue is empty, so every queued
        // message is read first.
        return client.m_bGone ? CommandPipeRead::ClientGone : CommandPipeRead::NoData;
    }
    std::string strMessage = std::move(client.m_Messages.front());
    client.m_Messages.pop_front();
    // The message has already been popped, so an oversized one is dropped. The buffer and
    // *pnBytesRead are left untouched.
    if (strMessage.size() > nMaxBytes) {
        return CommandPipeRead::TooLong;
    }
    std::memcpy(pBuffer, strMessage.data(), strMessage.size());
    *pnBytesRead = static_cast<uint32_t>(strMessage.size());
    return CommandPipeRead::Message;
}

void RecycleCommandPipe(CommandPipeHandle hPipe) {
    // The relay recycles only a departed client that it has read to the end.
    Require(hPipe == &g_cPipeObject && g_bAccepted && !g_Clients.empty() &&
            g_Clients.front().m_bGone && g_Clients.front().m_Messages.empty());
    g_Clients.pop_front();
    g_bAccepted = false;
}

void CloseCommandPipe(CommandPipeHandle hPipe) {
    // A second close aborts, because g_bOpen is then false.
    Require(hPipe == &g_cPipeObject && g_bOpen);
    g_bOpen = false;
}
