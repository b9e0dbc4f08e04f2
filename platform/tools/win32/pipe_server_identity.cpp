// The server end's identity, from the process the system names for it.
#include "platform/tools/win32/pipe_server_identity.h"

#include <vector>

namespace {

// A handle closed when it goes out of scope.
class CScopedHandle {
public:
    CScopedHandle() = default;
    ~CScopedHandle() {
        if (m_hHandle != nullptr) {
            CloseHandle(m_hHandle);
        }
    }
    CScopedHandle(const CScopedHandle&) = delete;
    CScopedHandle& operator=(const CScopedHandle&) = delete;
    // Hands the slot's address to a call that writes a handle into it; each object here is filled
    // once, while it still holds null.
    HANDLE* Out() { return &m_hHandle; }
    HANDLE Get() const { return m_hHandle; }

private:
    HANDLE m_hHandle = nullptr;
};

// The first call passes no buffer only to learn the needed size; a size of 0 means the query
// failed outright, so no second call is made. The second call fills the resized buffer.
bool QueryToken(HANDLE hToken, TOKEN_INFORMATION_CLASS eClass, std::vector<unsigned char>* pStore) {
    DWORD nSize = 0;
    GetTokenInformation(hToken, eClass, nullptr, 0, &nSize);
    if (nSize == 0) {
        return false;
    }
    pStore->resize(nSize);
    return GetTokenInformation(hToken, eClass, pStore->data(), nSize, &nSize) != FALSE;
}

// The SID points into store, so store must outlive every use of it, and it must have been filled
// by a TokenUser query.
PSID TokenUserSid(std::vector<unsigned char>& store) {
    return reinterpret_cast<TOKEN_USER*>(store.data())->User.Sid;
}

// "DOMAIN\\name" of the account, or empty when the system cannot name it.
std::string AccountName(PSID pUser) {
    char szName[256];
    char szDomain[256];
    DWORD nName = sizeof(szName);
    DWORD nDomain = sizeof(szDomain);
    SID_NAME_USE eUse;
    // On success nName and nDomain hold the lengths written; a name or domain longer than its
    // 256-byte buffer makes the lookup fail and the result empty.
    if (!LookupAccountSidA(nullptr, pUser, szName, &nName, szDomain, &nDomain, &eUse)) {
        return std::string();
    }
    // A domain length of 0 gives the bare name, with no leading backslash.
    return nDomain > 0 ? std::string(szDomain) + "\\" + szName : std::string(szName);
}

PipeServerTrust Refused(DWORD nError) {
    // ERROR_ACCESS_DENIED means the server's process or token is closed to us, which counts as
    // another user; any other error gives Unknown.
    return nError == ERROR_ACCESS_DENIED ? PipeServerTrust::OtherUser : PipeServerTrust::Unknown;
}

} // namespace

bool IsTrustedPipeServer(PSID pServerUser, PSID pOurUser) {
    return EqualSid(pServerUser, pOurUser) != FALSE;
}

PipeConnectResult ConnectResultFromOpenError(DWORD nError) {
    switch (nError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PipeConnectResult::NotThere;
    case ERROR_PIPE_BUSY: // every instance serves a client, or is between clients
        return PipeConnectResult::Busy;
    case ERROR_ACCESS_DENIED:
        return PipeConnectResult::OtherUser;
    default:
        return PipeConnectResult::Failed;
    }
}

// Goes from the pipe to the server's process id, its process, its token and its user SID, then
// compares that SID with our own token's user. Only the OtherUser result at the end writes
// *pstrServerUser.
PipeServerTrust CheckPipeServer(HANDLE hPipe, std::string* pstrServerUser) {
    ULONG nServerId = 0;
    if (!GetNamedPipeServerProcessId(hPipe, &nServerId)) {
        return PipeServerTrust::Unknown;
    }
    CScopedHandle hServer;
    *hServer.Out() = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, nServerId);
    if (hServer.Get() == nullptr) {
        return Refused(GetLastError());
    }
    CScopedHandle hServerToken;
    if (!OpenProcessToken(hServer.Get(), TOKEN_QUERY, hServerToken.Out())) {
        return Refused(GetLastError());
    }
    CScopedHandle hOurToken;
    std::vector<unsigned char> serverUser, ourUser;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, hOurToken.Out()) ||
        !QueryToken(hServerToken.Get(), TokenUser, &serverUser) ||
        !QueryToken(hOurToken.Get(), TokenUser, &ourUser)) {
        return PipeServerTrust::Unknown;
    }
    if (IsTrustedPipeServer(TokenUserSid(serverUser), TokenUserSid(ourUser))) {
        return PipeServerTrust::Trusted;
    }
    *pstrServerUser = AccountName(TokenUserSid(serverUser));
    return PipeServerTrust::OtherUser;
}
