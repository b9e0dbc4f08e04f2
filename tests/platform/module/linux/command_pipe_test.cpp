// What the Linux realisation of the pipe adds to the shared contract: one pipe per process, and
// what a read reports when taking a client fails.
#include "platform/module/command_pipe.h"
#include "platform/module/linux/command_pipe_system.h"
#include "plugin/command_protocol.h"

#include "tests/support/test_client.h"
#include "tests/support/unique_pipe_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// The module never holds more than one pipe, so a second, of any name, is refused while one is
// open, and the first goes on serving.
TEST(OnePipe, SecondPipeOfAnotherNameIsRefusedAndTheFirstStillServes) {
    const std::string strFirst = UniquePipeName("first_pipe");
    CommandPipeHandle hFirst = CreateCommandPipe(strFirst.c_str());
    ASSERT_NE(hFirst, INVALID_COMMAND_PIPE_HANDLE);
    EXPECT_EQ(CreateCommandPipe(UniquePipeName("second_pipe").c_str()),
              INVALID_COMMAND_PIPE_HANDLE);

    {
        CTestClient client;
        ASSERT_TRUE(client.Connect(strFirst.c_str()));
        ASSERT_TRUE(client.Send("still served"));
    }
    char buffer[COMMAND_MESSAGE_MAX];
    uint32_t nRead = 0;
    ASSERT_EQ(ReadCommandPipe(hFirst, buffer, COMMAND_MESSAGE_MAX, &nRead),
              CommandPipeRead::Message);
    EXPECT_EQ(std::string(buffer, nRead), "still served");
    CloseCommandPipe(hFirst);

    CommandPipeHandle hAfter = CreateCommandPipe(strFirst.c_str());
    EXPECT_NE(hAfter, INVALID_COMMAND_PIPE_HANDLE) << "closing gives the one pipe back";
    CloseCommandPipe(hAfter);
}

int g_nAcceptErrno = 0;

int FailingAccept4(int, sockaddr*, socklen_t*, int) {
    errno = g_nAcceptErrno;
    return -1;
}

// Names another user as every peer's.
int OtherUserGetSockOpt(int nSocket, int nLevel, int nOption, void* pValue, socklen_t* pnLength) {
    const int nResult = getsockopt(nSocket, nLevel, nOption, pValue, pnLength);
    if (nResult == 0 && nOption == SO_PEERCRED) {
        static_cast<ucred*>(pValue)->uid = geteuid() == 0 ? 65534 : geteuid() + 1;
    }
    return nResult;
}

// A waiting client that cannot be taken: the read fails when the system does, and finds no data
// when the only client was refused and the queue is empty again.
TEST(TakingAClient, FailedAcceptFailsTheReadAndARefusedClientLeavesNoData) {
    struct CDefaultsAfterwards {
        ~CDefaultsAfterwards() { g_CommandPipeSystemCalls = g_DefaultCommandPipeSystemCalls; }
    } defaultsAfterwards;
    const std::string strName = UniquePipeName("taking_a_client");
    CommandPipeHandle hPipe = CreateCommandPipe(strName.c_str());
    ASSERT_NE(hPipe, INVALID_COMMAND_PIPE_HANDLE);
    char buffer[COMMAND_MESSAGE_MAX];
    uint32_t nRead = 0;
    {
        CTestClient client;
        ASSERT_TRUE(client.Connect(strName.c_str()));
        ASSERT_TRUE(client.Send("waiting"));
    }

    g_nAcceptErrno = EMFILE;
    g_CommandPipeSystemCalls.m_pfnAccept4 = &FailingAccept4;
    EXPECT_EQ(ReadCommandPipe(hPipe, buffer, COMMAND_MESSAGE_MAX, &nRead), CommandPipeRead::Failed);
    g_CommandPipeSystemCalls = g_DefaultCommandPipeSystemCalls;

    g_CommandPipeSystemCalls.m_pfnGetSockOpt = &OtherUserGetSockOpt;
    EXPECT_EQ(ReadCommandPipe(hPipe, buffer, COMMAND_MESSAGE_MAX, &nRead), CommandPipeRead::NoData);
    g_CommandPipeSystemCalls = g_DefaultCommandPipeSystemCalls;
    CloseCommandPipe(hPipe);
}

int g_nRecvErrno = 0;

ssize_t FailingRecv(int, void*, size_t, int) {
    errno = g_nRecvErrno;
    return -1;
}

// A receive that fails because the client reset the connection reports the client gone; any
// other failure is the system's.
TEST(ReadingAConnection, ResetIsTheClientGoneAnyOtherFailureFailed) {
    struct CDefaultsAfterwards {
        ~CDefaultsAfterwards() { g_CommandPipeSystemCalls = g_DefaultCommandPipeSystemCalls; }
    } defaultsAfterwards;
    const std::string strName = UniquePipeName("reading_a_connection");
    CommandPipeHandle hPipe = CreateCommandPipe(strName.c_str());
    ASSERT_NE(hPipe, INVALID_COMMAND_PIPE_HANDLE);
    CTestClient client;
    ASSERT_TRUE(client.Connect(strName.c_str()));
    ASSERT_TRUE(client.Send("taken"));
    char buffer[COMMAND_MESSAGE_MAX];
    uint32_t nRead = 0;
    ASSERT_EQ(ReadCommandPipe(hPipe, buffer, COMMAND_MESSAGE_MAX, &nRead),
              CommandPipeRead::Message);

    g_CommandPipeSystemCalls.m_pfnRecv = &FailingRecv;
    for (const auto& [nErrno, eExpected] :
         {std::pair<int, CommandPipeRead>{ECONNRESET, CommandPipeRead::ClientGone},
          {EPIPE, CommandPipeRead::ClientGone},
          {EIO, CommandPipeRead::Failed},
          {EAGAIN, CommandPipeRead::NoData}}) {
        g_nRecvErrno = nErrno;
        EXPECT_EQ(ReadCommandPipe(hPipe, buffer, COMMAND_MESSAGE_MAX, &nRead), eExpected)
            << "errno " << nErrno;
    }
    g_CommandPipeSystemCalls = g_DefaultCommandPipeSystemCalls;
    CloseCommandPipe(hPipe);
}

} // namespace
