// Failing system calls of the Linux pipe, injected through its table: the relay keeps the host
// running, loses nothing it has issued, and serves the next client once the fault is gone.
#include "platform/module/linux/command_pipe_system.h"
#include "platform/tools/pipe_client.h"
#include "tests/plugin/command_relay_test.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The errno each injected failure sets, and how many injected failures have happened;
// RelayFaultTest::SetUp resets both before each case.
int g_nFaultErrno = 0;
int g_nFailedCalls = 0;
// The connection a receive fault breaks: chosen by the first receive after the fault is armed,
// healed when the pipe closes it.
int g_nBrokenConnection = -1;
// Set once the pipe has closed the broken connection; it keeps BrokenConnectionRecv from choosing
// another socket afterwards, so the next client gets real receives.
bool g_bBrokenConnectionClosed = false;
// How many messages FloodRecv has handed out, and how many it hands out before it reports that
// nothing is queued.
size_t g_nFloodSent = 0;
size_t g_nFloodSize = 0;

// Every injected failure ends here: it counts the call, sets errno and returns -1, as the system's
// calls do when they fail.
int FailCall() {
    ++g_nFailedCalls;
    errno = g_nFaultErrno;
    return -1;
}

int FailingSocket(int, int, int) {
    return FailCall();
}
int FailingBind(int, const sockaddr*, socklen_t) {
    return FailCall();
}
int FailingListen(int, int) {
    return FailCall();
}
int FailingAccept4(int, sockaddr*, socklen_t*, int) {
    return FailCall();
}
int FailingGetSockOpt(int, int, int, void*, socklen_t*) {
    return FailCall();
}

// The first socket received on after the fault is armed becomes the broken one; every later
// receive on it fails, while other sockets get the system's recv.
ssize_t BrokenConnectionRecv(int nSocket, void* pBuffer, size_t nLength, int nFlags) {
    if (g_nBrokenConnection < 0 && !g_bBrokenConnectionClosed) {
        g_nBrokenConnection = nSocket;
    }
    if (nSocket == g_nBrokenConnection) {
        return FailCall();
    }
    return recv(nSocket, pBuffer, nLength, nFlags);
}

// Closing the broken socket clears it and sets the closed flag, so a later connection that reuses
// the same descriptor number is not failed by mistake.
int CloseHealingBrokenConnection(int nDescriptor) {
    if (nDescriptor == g_nBrokenConnection) {
        g_nBrokenConnection = -1;
        g_bBrokenConnectionClosed = true;
    }
    return close(nDescriptor);
}

// The first g_nInterruptions calls fail with g_nFaultErrno, the rest are the system's own.
int g_nInterruptions = 0;

// With g_nInterruptions at 2, the first two calls fail and are counted, and the third and later go
// to the system.
bool Interrupted() {
    if (g_nInterruptions == 0) {
        return false;
    }
    --g_nInterruptions;
    FailCall();
    return true;
}

// On an interruption it returns -1 with errno already set by FailCall.
int InterruptedAccept4(int nSocket, sockaddr* pAddress, socklen_t* pnLength, int nFlags) {
    return Interrupted() ? -1 : accept4(nSocket, pAddress, pnLength, nFlags);
}

ssize_t InterruptedRecv(int nSocket, void* pBuffer, size_t nLength, int nFlags) {
    return Interrupted() ? -1 : recv(nSocket, pBuffer, nLength, nFlags);
}

// The peer check as the system answers it, but naming g_nReportedPeerUser as the client's user.
uid_t g_nReportedPeerUser = 0;

// The system's getsockopt runs first, so the peer credentials are real; only the user of a
// successful SO_PEERCRED query is overwritten.
int PeerUserGetSockOpt(int nSocket, int nLevel, int nOption, void* pValue, socklen_t* pnLength) {
    const int nResult = getsockopt(nSocket, nLevel, nOption, pValue, pnLength);
    if (nResult == 0 && nLevel == SOL_SOCKET && nOption == SO_PEERCRED) {
        static_cast<ucred*>(pValue)->uid = g_nReportedPeerUser;
    }
    return nResult;
}

// The system's poll, with the longest wait any call asked for.
int g_nLongestPollWait = 0;

// Keeps the largest timeout passed so far and forwards the call to the system's poll unchanged.
int RecordingPoll(pollfd* pPollers, nfds_t nCount, int nTimeout) {
    g_nLongestPollWait = std::max(g_nLongestPollWait, nTimeout);
    return poll(pPollers, nCount, nTimeout);
}

// A client that has queued g_nFloodSize messages: each receive yields the next one.
ssize_t FloodRecv(int, void* pBuffer, size_t nLength, int) {
    // Once g_nFloodSize messages are out, it fails with EAGAIN, as an empty non-blocking socket
    // does.
    if (g_nFloodSent == g_nFloodSize) {
        errno = EAGAIN;
        return -1;
    }
    // Messages are numbered from 0, so the first is "echo flood-0"; the socket argument is
    // ignored, so any receive draws the next one.
    const std::string strMessage = "echo flood-" + std::to_string(g_nFloodSent++);
    std::memcpy(pBuffer, strMessage.data(), std::min(nLength, strMessage.size()));
    return static_cast<ssize_t>(strMessage.size());
}

class RelayFaultTest
    : public RelayFaultTestBase<&g_CommandPipeSystemCalls, &g_DefaultCommandPipeSystemCalls> {
protected:
    // Resets the shared fault state before RelayTest::SetUp loads the plug-in, so counters or a
    // broken descriptor left by one case cannot reach the next.
    void SetUp() override {
        g_nFaultErrno = 0;
        g_nFailedCalls = 0;
        g_nBrokenConnection = -1;
        g_bBrokenConnectionClosed = false;
        g_nFloodSent = 0;
        g_nInterruptions = 0;
        RelayTest::SetUp();
    }

    // A client that connects, writes one message and leaves; on Linux it never waits its turn.
    static void SendAndLeave(const std::string& strMessage) {
        // The client leaves when it goes out of scope at return, so it has already gone before the
        // next frame runs.
        CTestClient client;
        ASSERT_TRUE(client.Connect(COMMAND_PIPE_NAME));
        ASSERT_TRUE(client.Send(strMessage));
    }
};

using ErrnoCase = FaultCase<int>;

class ReceiveFaultTest : public RelayFaultTest, public testing::WithParamInterface<ErrnoCase> {};

TEST_P(ReceiveFaultTest, EndsTheConnectionKeepsWhatWasIssuedAndServesTheNext) {
    // Runs after the client's "before" has been issued; it arms a failing receive with this case's
    // errno and a close that records when the broken socket goes.
    ExpectNextServedAfterTheConnectionBreaks([] {
        g_nFaultErrno = GetParam().m_Detail;
        Calls().m_pfnRecv = &BrokenConnectionRecv;
        Calls().m_pfnClose = &CloseHealingBrokenConnection;
    });
    // Shows the fault really fired, so the passing sequence is not just the fault-free path.
    EXPECT_GT(g_nFailedCalls, 0);
    EXPECT_TRUE(g_bBrokenConnectionClosed) << "the failed connection was kept";
}

INSTANTIATE_TEST_SUITE_P(Errors, ReceiveFaultTest,
                         testing::Values(ErrnoCase{"ECONNRESET", ECONNRESET},
                                         ErrnoCase{"ETIMEDOUT", ETIMEDOUT}, ErrnoCase{"EIO", EIO},
                                         ErrnoCase{"ENOMEM", ENOMEM}),
                         CFaultCaseName());

class AcceptFaultTest : public RelayFaultTest, public testing::WithParamInterface<ErrnoCase> {};

// The client connects and leaves while every accept fails, so its connection waits in the
// listener's queue.
TEST_P(AcceptFaultTest, WaitingClientIsServedOnceTheFaultIsGone) {
    g_nFaultErrno = GetParam().m_Detail;
    Calls().m_pfnAccept4 = &FailingAccept4;
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("waited"));
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    // Exactly five failures over five frames: each frame tries the accept once, and none skips it
    // or retries it.
    EXPECT_EQ(g_nFailedCalls, 5) << "each frame should have tried to accept the waiting client";
    EXPECT_TRUE(IssuedCommands().empty());

    // With the system's accept back, the client still waiting in the queue must be served.
    ClearFault();
    FramesUntil(1);
    EXPECT_EQ(IssuedCommands(), Commands{"waited\n"});
}

INSTANTIATE_TEST_SUITE_P(Errors, AcceptFaultTest,
                         testing::Values(ErrnoCase{"EMFILE", EMFILE}, ErrnoCase{"ENFILE", ENFILE},
                                         ErrnoCase{"ENOBUFS", ENOBUFS},
                                         ErrnoCase{"ENOMEM", ENOMEM}),
                         CFaultCaseName());

// The peer check fails with ENOBUFS; the loop runs frames, up to 200, until the check has been
// tried at least once.
TEST_F(RelayFaultTest, ClientWhosePeerCheckFailsIsRefusedUnreadAndTheNextIsServed) {
    g_nFaultErrno = ENOBUFS;
    Calls().m_pfnGetSockOpt = &FailingGetSockOpt;
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("unverified"));
    for (int nFrame = 0; nFrame < 200 && g_nFailedCalls == 0; ++nFrame) {
        Frame();
    }
    ASSERT_GT(g_nFailedCalls, 0);
    // One more frame while the fault is still in place, before the system's getsockopt is
    // restored.
    Frame();

    ClearFault();
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("verified"));
    FramesUntil(1);
    // An extra frame after "verified" arrives would show a late issue of "unverified"; none is
    // expected.
    Frame();
    EXPECT_EQ(IssuedCommands(), Commands{"verified\n"});
}

// An interrupted call is made again at once: a client that wrote and left before the frame is
// heard whole within that frame, and the pipe is ready for the next.
struct InterruptionDetail {
    int m_nErrno;
    void (*m_pfnArm)(CommandPipeSystemCalls* pCalls);
};

using InterruptionCase = FaultCase<InterruptionDetail>;

class InterruptionTest : public RelayFaultTest,
                         public testing::WithParamInterface<InterruptionCase> {};

TEST_P(InterruptionTest, CallIsMadeAgainWithinTheFrame) {
    // The arm function installs this case's interrupted wrapper in the table.
    g_nFaultErrno = GetParam().m_Detail.m_nErrno;
    GetParam().m_Detail.m_pfnArm(&Calls());
    {
        CTestClient client;
        ASSERT_TRUE(client.Connect(COMMAND_PIPE_NAME));
        ASSERT_TRUE(client.Send("one"));
        ASSERT_TRUE(client.Send("two"));
    }
    // Armed only after the client has written and left, so both interruptions fall within the next
    // frame.
    g_nInterruptions = 2;
    Frame();
    // Two failures and both messages within that one frame: each interrupted call was made again
    // at once and not left to a later frame.
    EXPECT_EQ(g_nFailedCalls, 2);
    EXPECT_EQ(IssuedCommands(), (Commands{"one\n", "two\n"}));

    ASSERT_NO_FATAL_FAILURE(SendAndLeave("next"));
    Frame();
    EXPECT_EQ(IssuedCommands(), (Commands{"one\n", "two\n", "next\n"}));
}

// ECONNABORTED from accept is expected to be handled the same way as EINTR.
INSTANTIATE_TEST_SUITE_P(Calls, InterruptionTest,
                         testing::Values(InterruptionCase{"AcceptEINTR",
                                                          {EINTR,
                                                           [](CommandPipeSystemCalls* pCalls) {
                                                               pCalls->m_pfnAccept4 =
                                                                   &InterruptedAccept4;
                                                           }}},
                                         InterruptionCase{"AcceptECONNABORTED",
                                                          {ECONNABORTED,
                                                           [](CommandPipeSystemCalls* pCalls) {
                                                               pCalls->m_pfnAccept4 =
                                                                   &InterruptedAccept4;
                                                           }}},
                                         InterruptionCase{"RecvEINTR",
                                                          {EINTR,
                                                           [](CommandPipeSystemCalls* pCalls) {
                                                               pCalls->m_pfnRecv = &InterruptedRecv;
                                                           }}}),
                         CFaultCaseName());

// Whom the server serves, by the user the peer check names; this process need not be able to
// become another user.
struct PeerUserDetail {
    // A function, so the user is computed when the case runs.
    uid_t (*m_pfnPeerUser)();
    bool m_bServed;
};

using PeerUserCase = FaultCase<PeerUserDetail>;

class PeerUserTest : public RelayFaultTest, public testing::WithParamInterface<PeerUserCase> {};

TEST_P(PeerUserTest, OwnUserAndRootAreServedAnotherIsRefusedUnread) {
    g_nReportedPeerUser = GetParam().m_Detail.m_pfnPeerUser();
    Calls().m_pfnGetSockOpt = &PeerUserGetSockOpt;
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("first"));
    Frame();
    EXPECT_EQ(IssuedCommands(), GetParam().m_Detail.m_bServed ? Commands{"first\n"} : Commands{});

    ClearFault();
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("next"));
    Frame();
    // Checks the last issued command, so it holds whether or not the first client was served.
    EXPECT_EQ(IssuedCommands().back(), "next\n") << "a refused client leaves the pipe free";
}

// AnotherUser names neither this process's user nor root: 65534 when running as root, otherwise
// the own user plus one.
INSTANTIATE_TEST_SUITE_P(
    Users, PeerUserTest,
    testing::Values(PeerUserCase{"OwnUser", {[] { return geteuid(); }, true}},
                    PeerUserCase{"Root", {[] { return uid_t{0}; }, true}},
                    PeerUserCase{
                        "AnotherUser",
                        {[] { return geteuid() == 0 ? uid_t{65534} : geteuid() + 1; }, false}}),
    CFaultCaseName());

// A frame must never wait on the pipe: not for a client, not for a silent one, not for one that
// has gone.
TEST_F(RelayFaultTest, FramesNeverWaitOnThePipe) {
    // Every poll's timeout is recorded across frames with no client, with a connected silent
    // client, after an empty message, after the client leaves, and while a message is served; the
    // largest must be 0.
    g_nLongestPollWait = 0;
    Calls().m_pfnPoll = &RecordingPoll;
    Frame();
    {
        CTestClient client;
        ASSERT_TRUE(client.Connect(COMMAND_PIPE_NAME));
        Frame();
        ASSERT_TRUE(client.Send(""));
        Frame();
    }
    Frame();
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("status"));
    Frame();
    EXPECT_EQ(IssuedCommands(), Commands{"status\n"});
    EXPECT_EQ(g_nLongestPollWait, 0);
}

// A client that has said it writes no more (shutdown for writing) but keeps its socket open is
// done: what it wrote is issued and the next client is served, as when it closes.
TEST_F(RelayFaultTest, ClientThatStopsWritingIsDoneThoughItsSocketStaysOpen) {
    PipeClientHandle hClient = INVALID_PIPE_CLIENT_HANDLE;
    ASSERT_EQ(ConnectToCommandPipe(COMMAND_PIPE_NAME, &hClient), PipeConnectResult::Connected);
    ASSERT_EQ(SendPipeMessage(hClient, "first", 5), PipeSendResult::Sent);
    // On Linux the handle is the socket descriptor; it is shut down for writing but not closed.
    ASSERT_EQ(shutdown(static_cast<int>(hClient), SHUT_WR), 0);
    Frame();
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("next"));
    Frame();
    EXPECT_EQ(IssuedCommands(), (Commands{"first\n", "next\n"}));
    DisconnectFromCommandPipe(hClient);
}

using CreationFault = FaultCase<void (*)(CommandPipeSystemCalls* pCalls)>;

class CreationFaultTest : public RelayFaultTest,
                          public testing::WithParamInterface<CreationFault> {};

TEST_P(CreationFaultTest, LoadFailsAndALaterLoadServes) {
    // Unloads what SetUp loaded, so the load under test creates the pipe afresh with one creation
    // call failing.
    g_TavrelServerPlugin.UnloadPlugin();
    g_nFaultErrno = ENOBUFS;
    GetParam().m_Detail(&Calls());
    EXPECT_FALSE(g_TavrelServerPlugin.LoadPlugin(FakeEngineFactory, nullptr));
    // Exactly one failure: creation stops at the first failing call and does not retry it.
    EXPECT_EQ(g_nFailedCalls, 1);
    // Unloads again after the failed load, before the clean load that follows.
    g_TavrelServerPlugin.UnloadPlugin();

    ClearFault();
    Load();
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("after"));
    FramesUntil(1);
    EXPECT_EQ(IssuedCommands(), Commands{"after\n"});
}

INSTANTIATE_TEST_SUITE_P(Calls, CreationFaultTest,
                         testing::Values(CreationFault{"socket",
                                                       [](CommandPipeSystemCalls* pCalls) {
                                                           pCalls->m_pfnSocket = &FailingSocket;
                                                       }},
                                         CreationFault{"bind",
                                                       [](CommandPipeSystemCalls* pCalls) {
                                                           pCalls->m_pfnBind = &FailingBind;
                                                       }},
                                         CreationFault{"listen",
                                                       [](CommandPipeSystemCalls* pCalls) {
                                                           pCalls->m_pfnListen = &FailingListen;
                                                       }}),
                         CFaultCaseName());

TEST_F(RelayFaultTest, FloodIsIssuedAFrameLimitAtATimeInOrder) {
    // The client stays connected throughout, so the pipe has a connection to receive on.
    CTestClient client;
    ASSERT_TRUE(client.Connect(COMMAND_PIPE_NAME));
    // For example, with a limit of 100 this is 244 messages, expected to be issued 100, 100 and 44
    // per frame.
    g_nFloodSize = 2 * COMMAND_MESSAGES_PER_FRAME + 44;
    // Armed after the connection exists, so every receive from here on draws the next flood
    // message as though the client had queued them all.
    Calls().m_pfnRecv = &FloodRecv;
    ExpectFloodSpreadOverFrames(g_nFloodSize);
}

} // namespace
