// The client end of the command pipe on Windows: a write-only handle to the named pipe. The pipe
// is message-typed, so each write arrives as one message; a client that never reads needs no
// read mode of its own.
#include "platform/tools/pipe_client.h"

#include "platform/tools/win32/pipe_client_system.h"
#include "platform/tools/win32/pipe_server_identity.h"

#include <cstring>
#include <string>
#include <windows.h>

const PipeClientSystemCalls g_DefaultPipeClientSystemCalls = {
    &CreateFileA,
    &WriteFile,
    &CloseHandle,
};
PipeClientSystemCalls g_PipeClientSystemCalls = g_DefaultPipeClientSystemCalls;

namespace {

// The table's entries under the names of the calls they stand for.
const PipeClientSystemCalls& System() {
    return g_PipeClientSystemCalls;
}

// The system's limit on a pipe's full name, "\\.\pipe\" included.
constexpr size_t MAX_PIPE_NAME = 256;
constexpr char PIPE_NAME_PREFIX[] = "\\\\.\\pipe\\";

HANDLE SystemHandle(PipeClientHandle hPipe) {
    return reinterpret_cast<HANDLE>(hPipe);
}

} // namespace

PipeConnectResult ConnectToCommandPipe(const char* pszPipeName, PipeClientHandle* phPipe,
                                       std::string* pstrServerUser) {
    std::string strFullName = std::strchr(pszPipeName, '\\') != nullptr
                                  ? std::string(pszPipeName)
                                  : std::string(PIPE_NAME_PREFIX) + pszPipeName;
    const char* pszBareName = std::strrchr(strFullName.c_str(), '\\') + 1;
    if (*pszBareName == '\0' || strFullName.size() > MAX_PIPE_NAME) {
        return PipeConnectResult::BadName;
    }
    // Opening never waits: a busy pipe is reported at once. The server may learn who we are, but
    // never act as us.
    HANDLE hPipe =
        System().m_pfnCreateFileA(strFullName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (hPipe == INVALID_HANDLE_VALUE) {
        const PipeConnectResult eResult = ConnectResultFromOpenError(GetLastError());
        // Kept out, we cannot ask the server who it is.
        if (eResult == PipeConnectResult::OtherUser && pstrServerUser != nullptr) {
            pstrServerUser->clear();
        }
        return eResult;
    }
    // Whoever holds the name gets nothing unless it runs as us.
    std::string strServerUser;
    switch (CheckPipeServer(hPipe, &strServerUser)) {
    case PipeServerTrust::Trusted:
        *phPipe = reinterpret_cast<PipeClientHandle>(hPipe);
        return PipeConnectResult::Connected;
    case PipeServerTrust::OtherUser:
        System().m_pfnCloseHandle(hPipe);
        if (pstrServerUser != nullptr) {
            *pstrServerUser = strServerUser;
        }
        return PipeConnectResult::OtherUser;
    case PipeServerTrust::Unknown:
        break;
    }
    System().m_pfnCloseHandle(hPipe);
    return PipeConnectResult::Failed;
}

PipeSendResult SendPipeMessage(PipeClientHandle hPipe, const void* pData, uint32_t nBytes) {
    DWORD nWritten = 0;
    if (!System().m_pfnWriteFile(SystemHandle(hPipe), pData, nBytes, &nWritten, nullptr)) {
        switch (GetLastError()) {
        case ERROR_NO_DATA: // the server closed its end
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED: // the server disconnected us and listens again
            return PipeSendResult::Broken;
        default:
            return PipeSendResult::Failed;
        }
    }
    return nWritten == nBytes ? PipeSendResult::Sent : PipeSendResult::Failed;
}

void DisconnectFromCommandPipe(PipeClientHandle hPipe) {
    System().m_pfnCloseHandle(SystemHandle(hPipe));
}
