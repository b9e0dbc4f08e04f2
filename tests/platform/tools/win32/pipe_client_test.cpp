// The client end of the named pipe against the module's own server end: what each attempt to
// connect reports, what a send reports once the server has let go, and whom a client trusts.
#include "platform/module/command_pipe.h"
#include "platform/tools/pipe_client.h"
#include "platform/tools/win32/pipe_server_identity.h"

#include "tests/support/unique_pipe_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace {

// Each test gets its own pipe name. TearDown disconnects every client that Connect recorded and
// closes the server if one is still open.
class PipeClientTest : public testing::Test {
protected:
    // A fresh name per test keeps a pipe left from another test out of reach.
    void SetUp() override { m_strName = UniquePipeName("pipe_client_test"); }
    // Closes only what the test opened. The Closed way of ServerGone sets m_hServer invalid, so
    // the server is not closed a second time here.
    void TearDown() override {
        for (PipeClientHandle hClient : m_Clients) {
            DisconnectFromCommandPipe(hClient);
        }
        if (m_hServer != INVALID_COMMAND_PIPE_HANDLE) {
            CloseCommandPipe(m_hServer);
        }
    }

    // An ASSERT inside a helper only returns from the helper, so callers wrap Serve in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    void Serve() {
        m_hServer = CreateCommandPipe(m_strName.c_str());
        ASSERT_NE(m_hServer, INVALID_COMMAND_PIPE_HANDLE);
    }

    // Records each connected handle for TearDown whether or not the caller asks for it; any other
    // result leaves nothing to disconnect.
    PipeConnectResult Connect(PipeClientHandle* phClient = nullptr) {
        PipeClientHandle hClient = INVALID_PIPE_CLIENT_HANDLE;
        PipeConnectResult eResult = ConnectToCommandPipe(m_strName.c_str(), &hClient);
        if (eResult == PipeConnectResult::Connected) {
            m_Clients.push_back(hClient);
            if (phClient != nullptr) {
                *phClient = hClient;
            }
        }
        return eResult;
    }

    // Sends the string's bytes without a terminating zero, so an empty string becomes a message of
    // zero bytes.
    PipeSendResult Send(PipeClientHandle hClient, const std::string& strMessage) {
        return SendPipeMessage(hClient, strMessage.data(),
                               static_cast<uint32_t>(strMessage.size()));
    }

    std::string m_strName;
    CommandPipeHandle m_hServer = INVALID_COMMAND_PIPE_HANDLE;
    std::vector<PipeClientHandle> m_Clients;
};

// With no server created under this name, connecting reports NotThere rather than Failed.
TEST_F(PipeClientTest, NoServerIsNotThere) {
    EXPECT_EQ(Connect(), PipeConnectResult::NotThere);
}

// The server has one instance, so while the first client holds it a second client sees Busy; after
// RecycleCommandPipe a new client connects.
TEST_F(PipeClientTest, SecondClientOfTheOneInstanceIsBusyUntilTheFirstIsServed) {
    ASSERT_NO_FATAL_FAILURE(Serve());
    ASSERT_EQ(Connect(), PipeConnectResult::Connected);
    EXPECT_EQ(Connect(), PipeConnectResult::Busy);

    uint32_t nRead = 0;
    char buffer[16];
    // The first client sent nothing, so the read reports NoData before the server recycles the
    // instance.
    ASSERT_EQ(ReadCommandPipe(m_hServer, buffer, sizeof(buffer), &nRead), CommandPipeRead::NoData);
    RecycleCommandPipe(m_hServer);
    EXPECT_EQ(Connect(), PipeConnectResult::Connected);
}

TEST_F(PipeClientTest, BareNameAndFullNameReachTheSameServer) {
    ASSERT_NO_FATAL_FAILURE(Serve());
    // Keeps what follows the last backslash; with no backslash, rfind gives npos and npos + 1
    // wraps to 0, keeping the whole name.
    const std::string strBareName = m_strName.substr(m_strName.rfind('\\') + 1);
    PipeClientHandle hClient = INVALID_PIPE_CLIENT_HANDLE;
    ASSERT_EQ(ConnectToCommandPipe(strBareName.c_str(), &hClient), PipeConnectResult::Connected);
    m_Clients.push_back(hClient);
    // Busy rather than NotThere shows that the bare name took this very server's one instance.
    EXPECT_EQ(Connect(), PipeConnectResult::Busy);
}

TEST_F(PipeClientTest, EachSendIsOneMessage) {
    ASSERT_NO_FATAL_FAILURE(Serve());
    PipeClientHandle hClient = INVALID_PIPE_CLIENT_HANDLE;
    ASSERT_EQ(Connect(&hClient), PipeConnectResult::Connected);
    // The empty message between the others must still arrive as a message of its own, zero bytes
    // long.
    const std::vector<std::string> sent{"status", "", "echo two words"};
    for (const std::string& strMessage : sent) {
        ASSERT_EQ(Send(hClient, strMessage), PipeSendResult::Sent);
    }
    std::vector<std::string> received;
    char buffer[64];
    uint32_t nRead = 0;
    // Reads no more times than there were sends and stops at the first result that is not a
    // message, so lost messages show up as a shorter list.
    while (received.size() < sent.size() &&
           ReadCommandPipe(m_hServer, buffer, sizeof(buffer), &nRead) == CommandPipeRead::Message) {
        received.emplace_back(buffer, nRead);
    }
    EXPECT_EQ(received, sent);
}

// One way to make the server drop a connected client. It gets a pointer so that a way which closes
// the handle can mark it invalid for TearDown.
struct ServerGoneCase {
    const char* m_pszLabel;
    void (*m_pfnLetGo)(CommandPipeHandle* phServer);
};

// Lets gtest print the label instead of the struct's raw bytes when a parameter appears in a
// failure.
void PrintTo(const ServerGoneCase& gone, std::ostream* pStream) {
    *pStream << gone.m_pszLabel;
}

class ServerGone : public PipeClientTest, public testing::WithParamInterface<ServerGoneCase> {};

TEST_P(ServerGone, SendReportsBroken) {
    ASSERT_NO_FATAL_FAILURE(Serve());
    PipeClientHandle hClient = INVALID_PIPE_CLIENT_HANDLE;
    ASSERT_EQ(Connect(&hClient), PipeConnectResult::Connected);
    // The first send succeeding shows the connection worked before the server let go, so Broken on
    // the second send comes from letting go.
    ASSERT_EQ(Send(hClient, "first"), PipeSendResult::Sent);
    GetParam().m_pfnLetGo(&m_hServer);
    EXPECT_EQ(Send(hClient, "second"), PipeSendResult::Broken);
}

INSTANTIATE_TEST_SUITE_P(Ways, ServerGone,
                         testing::Values(ServerGoneCase{"Recycled",
                                                        [](CommandPipeHandle* phServer) {
                                                            RecycleCommandPipe(*phServer);
                                                        }},
                                         ServerGoneCase{"Closed",
                                                        [](CommandPipeHandle* phServer) {
                                                            // Marked invalid so TearDown does not close the
                                                            // handle a second time.
                                                            CloseCommandPipe(*phServer);
                                                            *phServer = INVALID_COMMAND_PIPE_HANDLE;
                                                        }}),
                         [](const testing::TestParamInfo<ServerGoneCase>& info) {
                             return info.param.m_pszLabel;
                         });

// Opens the pipe with CreateFileA directly, so the check sees a raw handle to a server run by this
// same process.
TEST_F(PipeClientTest, ServerOfThisProcessIsTrusted) {
    ASSERT_NO_FATAL_FAILURE(Serve());
    HANDLE hClient =
        CreateFileA(m_strName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // GetLastError in the message shows why the open failed.
    ASSERT_NE(hClient, INVALID_HANDLE_VALUE) << GetLastError();
    std::string strServerUser;
    EXPECT_EQ(CheckPipeServer(hClient, &strServerUser), PipeServerTrust::Trusted);
    EXPECT_EQ(strServerUser, "");
    CloseHandle(hClient);
}

// What opening the pipe can fail with, as the client reports it. A server of another user keeps us
// out (its pipe's default security admits only its own user and administrators): that is the
// other user's pipe, not a system error. Wine does not enforce a pipe's security, so only this
// table shows it here.
TEST(PipeOpenError, EachKnownFailureHasItsResult) {
    // Both not-found errors mean no server, and an error with no meaning of its own here, such as
    // ERROR_NOT_ENOUGH_MEMORY, ends as Failed.
    EXPECT_EQ(ConnectResultFromOpenError(ERROR_FILE_NOT_FOUND), PipeConnectResult::NotThere);
    EXPECT_EQ(ConnectResultFromOpenError(ERROR_PATH_NOT_FOUND), PipeConnectResult::NotThere);
    EXPECT_EQ(ConnectResultFromOpenError(ERROR_PIPE_BUSY), PipeConnectResult::Busy);
    EXPECT_EQ(ConnectResultFromOpenError(ERROR_ACCESS_DENIED), PipeConnectResult::OtherUser);
    EXPECT_EQ(ConnectResultFromOpenError(ERROR_NOT_ENOUGH_MEMORY), PipeConnectResult::Failed);
}

// A security identifier held in place: a well-known one, or a domain user from its parts.
class CSid {
public:
    // nSize starts at the store's size. If creation fails, m_bValid stays false and Get gives
    // nullptr.
    explicit CSid(WELL_KNOWN_SID_TYPE eType) {
        DWORD nSize = sizeof(m_Store);
        m_bValid = CreateWellKnownSid(eType, nullptr, m_Store, &nSize) != FALSE;
    }
    // Five sub-authorities: SECURITY_NT_NON_UNIQUE, the three domain parts and the user number.
    // CopySid runs only if allocation succeeded, and the copy lives in m_Store, so the object
    // keeps no allocated SID.
    CSid(DWORD nDomain1, DWORD nDomain2, DWORD nDomain3, DWORD nUser) {
        SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
        PSID pSid = nullptr;
        m_bValid = AllocateAndInitializeSid(&authority, 5, SECURITY_NT_NON_UNIQUE, nDomain1,
                                            nDomain2, nDomain3, nUser, 0, 0, 0, &pSid) &&
                   CopySid(sizeof(m_Store), m_Store, pSid);
        FreeSid(pSid);
    }
    // Returns nullptr for an invalid SID; the test checks for that before comparing.
    PSID Get() { return m_bValid ? static_cast<PSID>(m_Store) : nullptr; }

private:
    // Aligned for DWORD because a SID's sub-authorities are DWORDs read in place;
    // SECURITY_MAX_SID_SIZE is the largest size a SID can have.
    alignas(DWORD) unsigned char m_Store[SECURITY_MAX_SID_SIZE] = {};
    bool m_bValid = false;
};

// m_pfnServerUser builds the server's SID anew for each run, and m_bTrusted is the answer the test
// expects.
struct TrustCase {
    const char* m_pszLabel;
    CSid (*m_pfnServerUser)();
    bool m_bTrusted;
};

void PrintTo(const TrustCase& trust, std::ostream* pStream) {
    *pStream << trust.m_pszLabel;
}

// A domain user with parts 11, 22, 33 and number 1001; the other cases change one part at a time.
CSid OurUser() {
    return CSid(11, 22, 33, 1001);
}

class ServerTrust : public testing::TestWithParam<TrustCase> {};

TEST_P(ServerTrust, OnlyOurOwnUser) {
    CSid ourUser = OurUser();
    CSid serverUser = GetParam().m_pfnServerUser();
    // Both SIDs are checked to be valid first, so a nullptr never reaches IsTrustedPipeServer.
    ASSERT_NE(ourUser.Get(), nullptr);
    ASSERT_NE(serverUser.Get(), nullptr);
    EXPECT_EQ(IsTrustedPipeServer(serverUser.Get(), ourUser.Get()), GetParam().m_bTrusted);
}

// Only SameUser is trusted. User 500 of our domain, user 1001 of domain 11-22-34, another user of
// our domain and the well-known system accounts are each refused.
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerTrust,
    testing::Values(TrustCase{"SameUser", [] { return OurUser(); }, true},
                    TrustCase{"LocalSystem", [] { return CSid(WinLocalSystemSid); }, false},
                    TrustCase{"Administrator", [] { return CSid(11, 22, 33, 500); }, false},
                    TrustCase{"OtherUserSameDomain", [] { return CSid(11, 22, 33, 1002); }, false},
                    TrustCase{"SameNumberOtherDomain", [] { return CSid(11, 22, 34, 1001); },
                              false},
                    TrustCase{"LocalService", [] { return CSid(WinLocalServiceSid); }, false},
                    TrustCase{"Anonymous", [] { return CSid(WinAnonymousSid); }, false}),
    [](const testing::TestParamInfo<TrustCase>& info) { return info.param.m_pszLabel; });

} // namespace
