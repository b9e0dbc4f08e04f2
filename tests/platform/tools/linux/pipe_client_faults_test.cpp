// Failing system calls of the Linux pipe client, injected through its table: each error is
// mapped to its result, an interrupted send is made again, and what the user of tavrel-send sees
// follows. Whatever fails, the client closes every socket it opened, once.
#include "platform/tools/linux/pipe_client_system.h"
#include "tests/platform/tools/pipe_client_faults.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int g_nFaultErrno = 0;
std::vector<int> g_Opened;
std::vector<int> g_Closed;

int RecordingSocket(int nDomain, int nType, int nProtocol) {
    const int nSocket = socket(nDomain, nType, nProtocol);
    if (nSocket >= 0) {
        g_Opened.push_back(nSocket);
    }
    return nSocket;
}

int RecordingClose(int nDescriptor) {
    g_Closed.push_back(nDescriptor);
    return close(nDescriptor);
}

int FailCall() {
    errno = g_nFaultErrno;
    return -1;
}

int FailingSocket(int, int, int) {
    return FailCall();
}
int FailingConnect(int, const sockaddr*, socklen_t) {
    return FailCall();
}
int FailingGetSockOpt(int, int, int, void*, socklen_t*) {
    return FailCall();
}
int FailingFcntl(int, int, int) {
    return FailCall();
}
ssize_t FailingSend(int, const void*, size_t, int) {
    return FailCall();
}

// The first two sends of a run are interrupted, then the system's own follows.
int g_nInterruptions = 0;

ssize_t InterruptedSend(int nSocket, const void* pData, size_t nLength, int nFlags) {
    if (g_nInterruptions > 0) {
        --g_nInterruptions;
        return FailCall();
    }
    return send(nSocket, pData, nLength, nFlags);
}

// Claims one byte less than asked: a sequenced packet is never sent in part, so nothing the
// client may count as its message.
ssize_t ShortSend(int, const void*, size_t nLength, int) {
    return static_cast<ssize_t>(nLength) - 1;
}

// The peer check as the system answers it, naming a user no account file lists as the server's.
constexpr uid_t UNLISTED_USER = 2000000001;

int OtherUserGetSockOpt(int nSocket, int nLevel, int nOption, void* pValue, socklen_t* pnLength) {
    const int nResult = getsockopt(nSocket, nLevel, nOption, pValue, pnLength);
    if (nResult == 0 && nLevel == SOL_SOCKET && nOption == SO_PEERCRED) {
        static_cast<ucred*>(pValue)->uid = UNLISTED_USER;
    }
    return nResult;
}

PipeClientSystemCalls& Calls() {
    return g_PipeClientSystemCalls;
}

void ArmSocket() {
    Calls().m_pfnSocket = &FailingSocket;
}
void ArmConnect() {
    Calls().m_pfnConnect = &FailingConnect;
}
void ArmGetSockOpt() {
    Calls().m_pfnGetSockOpt = &FailingGetSockOpt;
}
void ArmFcntl() {
    Calls().m_pfnFcntl = &FailingFcntl;
}
void ArmSend() {
    Calls().m_pfnSend = &FailingSend;
}

template <void (*pfnArm)(), int nErrno> void Fail() {
    g_nFaultErrno = nErrno;
    pfnArm();
}

void ArmInterruptedSend() {
    g_nFaultErrno = EINTR;
    g_nInterruptions = 2;
    Calls().m_pfnSend = &InterruptedSend;
}
void ArmShortSend() {
    Calls().m_pfnSend = &ShortSend;
}
void ArmOtherUser() {
    Calls().m_pfnGetSockOpt = &OtherUserGetSockOpt;
}

using PCR = PipeConnectResult;
using PSR = PipeSendResult;

const ClientFault g_Faults[] = {
    {"SocketEMFILE", &Fail<ArmSocket, EMFILE>, PCR::Failed, PSR::Sent, 71,
     "cannot connect to pipe PIPE; nothing sent"},
    {"ConnectECONNREFUSED", &Fail<ArmConnect, ECONNREFUSED>, PCR::NotThere, PSR::Sent, 69,
     "no server on pipe PIPE (waited 0 s); nothing sent"},
    {"ConnectENOENT", &Fail<ArmConnect, ENOENT>, PCR::NotThere, PSR::Sent, 69,
     "no server on pipe PIPE (waited 0 s); nothing sent"},
    {"ConnectEAGAIN", &Fail<ArmConnect, EAGAIN>, PCR::Busy, PSR::Sent, 75,
     "server on pipe PIPE stayed busy for 0 s; nothing sent"},
    {"ConnectEACCES", &Fail<ArmConnect, EACCES>, PCR::Failed, PSR::Sent, 71,
     "cannot connect to pipe PIPE; nothing sent"},
    // Not made again: an interrupted connect goes on in the background, and a second one would
    // fail with EALREADY.
    {"ConnectEINTR", &Fail<ArmConnect, EINTR>, PCR::Failed, PSR::Sent, 71,
     "cannot connect to pipe PIPE; nothing sent"},
    {"PeerCheckENOBUFS", &Fail<ArmGetSockOpt, ENOBUFS>, PCR::Failed, PSR::Sent, 71,
     "cannot connect to pipe PIPE; nothing sent"},
    {"PeerOfAnotherUser", &ArmOtherUser, PCR::OtherUser, PSR::Sent, 77,
     "server on pipe PIPE runs as user 2000000001, not as you: run tavrel-send as user "
     "2000000001; nothing sent"},
    {"FcntlEBADF", &Fail<ArmFcntl, EBADF>, PCR::Failed, PSR::Sent, 71,
     "cannot connect to pipe PIPE; nothing sent"},
    {"SendEPIPE", &Fail<ArmSend, EPIPE>, PCR::Connected, PSR::Broken, 74,
     "server on pipe PIPE closed the connection; sent 0 of 1 messages"},
    {"SendECONNRESET", &Fail<ArmSend, ECONNRESET>, PCR::Connected, PSR::Broken, 74,
     "server on pipe PIPE closed the connection; sent 0 of 1 messages"},
    {"SendENOTCONN", &Fail<ArmSend, ENOTCONN>, PCR::Connected, PSR::Broken, 74,
     "server on pipe PIPE closed the connection; sent 0 of 1 messages"},
    {"SendENOBUFS", &Fail<ArmSend, ENOBUFS>, PCR::Connected, PSR::Failed, 74,
     "writing to pipe PIPE failed; sent 0 of 1 messages"},
    {"SendEINTRTwice", &ArmInterruptedSend, PCR::Connected, PSR::Sent, 0, ""},
    {"SendShort", &ArmShortSend, PCR::Connected, PSR::Failed, 74,
     "writing to pipe PIPE failed; sent 0 of 1 messages"},
};

class PipeClientFaultTest : public testing::TestWithParam<ClientFault> {
protected:
    void SetUp() override {
        g_Opened.clear();
        g_Closed.clear();
        Calls().m_pfnSocket = &RecordingSocket;
        Calls().m_pfnClose = &RecordingClose;
    }
    void TearDown() override { g_PipeClientSystemCalls = g_DefaultPipeClientSystemCalls; }
};

TEST_P(PipeClientFaultTest, ClientAndUserSeeTheListedResult) {
    ExpectClientFaultSeenAsListed(GetParam());
    std::sort(g_Opened.begin(), g_Opened.end());
    std::sort(g_Closed.begin(), g_Closed.end());
    EXPECT_EQ(g_Closed, g_Opened) << "a socket the client opened was left open or closed twice";
}

INSTANTIATE_TEST_SUITE_P(Faults, PipeClientFaultTest, testing::ValuesIn(g_Faults), ClientFaultName);

} // namespace
