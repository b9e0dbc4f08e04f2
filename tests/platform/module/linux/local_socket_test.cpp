// Which users each end of the pipe deals with on Linux: a client of another user is closed unread
// and does not stand in the way of the clients that follow it.
#include "platform/module/command_pipe.h"
#include "platform/module/linux/local_socket.h"
#include "plugin/command_protocol.h"

#include "tests/support/test_client.h"
#include "tests/support/unique_pipe_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t UNPRIVILEGED_USER = 65534;

// Writes as another user in a child process, with a bare socket that trusts whoever listens;
// returns its exit status (0 when it wrote).
int SendAsOtherUser(const std::string& strPipeName, const std::string& strMessage) {
    pid_t nChild = fork();
    if (nChild == 0) {
        if (setgid(UNPRIVILEGED_USER) != 0 || setuid(UNPRIVILEGED_USER) != 0) {
            _exit(2);
        }
        sockaddr_un address{};
        socklen_t nLength = 0;
        const int nSocket = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        const bool bWrote =
            MakeAbstractAddress(strPipeName.c_str(), &address, &nLength) && nSocket >= 0 &&
            connect(nSocket, reinterpret_cast<const sockaddr*>(&address), nLength) == 0 &&
            send(nSocket, strMessage.data(), strMessage.size(), 0) ==
                static_cast<ssize_t>(strMessage.size());
        _exit(bWrote ? 0 : 1);
    }
    int nStatus = 0;
    waitpid(nChild, &nStatus, 0);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

TEST(PeerCredentialsTest, ClientOfAnotherUserIsRefusedUnread) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user; running as uid " << geteuid();
    }
    std::string strName = UniquePipeName("peer_credentials");
    CommandPipeHandle hPipe = CreateCommandPipe(strName.c_str());
    ASSERT_NE(hPipe, INVALID_COMMAND_PIPE_HANDLE);

    // The other user's write succeeds at its end: the refusal happens when the server accepts.
    ASSERT_EQ(SendAsOtherUser(strName, "intruder"), 0);
    {
        CTestClient own;
        ASSERT_TRUE(own.Connect(strName.c_str()));
        ASSERT_TRUE(own.Send("own"));
    }

    char buffer[1024];
    uint32_t nRead = 0;
    std::string strFirstMessage;
    for (int nTry = 0; nTry < 500 && strFirstMessage.empty(); ++nTry) {
        CommandPipeRead eResult = ReadCommandPipe(hPipe, buffer, COMMAND_MESSAGE_MAX, &nRead);
        if (eResult == CommandPipeRead::Message) {
            strFirstMessage.assign(buffer, nRead);
        } else {
            ASSERT_EQ(eResult, CommandPipeRead::NoData);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(strFirstMessage, "own");
    CloseCommandPipe(hPipe);
}

// The one rule of both ends, for a process of user 1000 and one of root.
struct TrustCase {
    const char* m_pszName;
    PipeEnd m_eOurEnd;
    uid_t m_nPeerUser;
    uid_t m_nOurUser;
    bool m_bTrusted;
};

void PrintTo(const TrustCase& trust, std::ostream* pStream) {
    *pStream << trust.m_pszName;
}

class PipePeerRule : public testing::TestWithParam<TrustCase> {};

TEST_P(PipePeerRule, ServerServesItsUserAndRootClientSendsOnlyToItsUser) {
    EXPECT_EQ(
        PipePeerIsTrusted(GetParam().m_eOurEnd, GetParam().m_nPeerUser, GetParam().m_nOurUser),
        GetParam().m_bTrusted);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PipePeerRule,
    testing::Values(TrustCase{"ServerAndItsOwnUser", PipeEnd::Server, 1000, 1000, true},
                    TrustCase{"ServerAndRoot", PipeEnd::Server, 0, 1000, true},
                    TrustCase{"ServerAndAnotherUser", PipeEnd::Server, 1001, 1000, false},
                    TrustCase{"RootServerAndAnOrdinaryUser", PipeEnd::Server, 1000, 0, false},
                    TrustCase{"ClientAndItsOwnUser", PipeEnd::Client, 1000, 1000, true},
                    TrustCase{"ClientAndARootServer", PipeEnd::Client, 0, 1000, false},
                    TrustCase{"ClientAndAnotherUser", PipeEnd::Client, 1001, 1000, false},
                    TrustCase{"RootClientAndAnotherUser", PipeEnd::Client, 1000, 0, false},
                    TrustCase{"RootClientAndRoot", PipeEnd::Client, 0, 0, true}),
    [](const testing::TestParamInfo<TrustCase>& info) { return info.param.m_pszName; });

} // namespace
