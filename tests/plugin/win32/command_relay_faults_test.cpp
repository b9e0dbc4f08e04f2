// Failing system calls of the Windows pipe, injected through its table: the relay keeps the host
// running, loses nothing it has issued, and serves the next client once the fault is gone.
#include "platform/module/win32/command_pipe_system.h"
#include "tests/plugin/command_relay_test.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The error each injected failure leaves as the thread's last error; a case sets it before
// installing its failing call, and SetUp sets it back to zero.
DWORD g_nFaultError = 0;
// Counts the injected failures, so a test can run frames until a fault has really been hit and
// then check how often it was hit.
int g_nFailedCalls = 0;
// A read fault breaks the connection being served until the pipe disconnects it.
bool g_bBrokenConnectionEnded = false;
// Flood messages handed out so far; it also numbers the next message's text.
size_t g_nFloodSent = 0;
size_t g_nFloodSize = 0;

BOOL FailCall() {
    ++g_nFailedCalls;
    SetLastError(g_nFaultError);
    return FALSE;
}

// Pipe creation reports failure by an invalid handle rather than FALSE, so FailCall's result is
// dropped here.
HANDLE WINAPI FailingCreateNamedPipeA(LPCSTR, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                      LPSECURITY_ATTRIBUTES) {
    FailCall();
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI FailingConnectNamedPipe(HANDLE, LPOVERLAPPED) {
    return FailCall();
}

BOOL WINAPI FailingDisconnectNamedPipe(HANDLE) {
    return FailCall();
}

// Every read fails until the pipe disconnects the connection; after that, reads go to the real
// ReadFile, so the next client's messages arrive untouched.
BOOL WINAPI BrokenConnectionReadFile(HANDLE hFile, LPVOID pBuffer, DWORD nToRead, LPDWORD pnRead,
                                     LPOVERLAPPED pOverlapped) {
    if (!g_bBrokenConnectionEnded) {
        return FailCall();
    }
    return ReadFile(hFile, pBuffer, nToRead, pnRead, pOverlapped);
}

// Sets the flag before the real disconnect, which lets the test tell that the relay dropped the
// failed connection instead of reading it again.
BOOL WINAPI DisconnectHealingBrokenConnection(HANDLE hPipe) {
    g_bBrokenConnectionEnded = true;
    return DisconnectNamedPipe(hPipe);
}

// A client that has written g_nFloodSize messages: each read yields the next one.
BOOL WINAPI FloodReadFile(HANDLE, LPVOID pBuffer, DWORD nToRead, LPDWORD pnRead, LPOVERLAPPED) {
    // Once every message is out, the read looks like an empty pipe: no bytes and ERROR_NO_DATA.
    if (g_nFloodSent == g_nFloodSize) {
        *pnRead = 0;
        SetLastError(ERROR_NO_DATA);
        return FALSE;
    }
    // The post-increment numbers messages from zero: the first read yields "echo flood-0", the
    // eleventh "echo flood-10".
    const std::string strMessage = "echo flood-" + std::to_string(g_nFloodSent++);
    *pnRead = static_cast<DWORD>(std::min<size_t>(nToRead, strMessage.size()));
    std::memcpy(pBuffer, strMessage.data(), *pnRead);
    return TRUE;
}

class RelayFaultTest
    : public RelayFaultTestBase<&g_CommandPipeSystemCalls, &g_DefaultCommandPipeSystemCalls> {
protected:
    // The shared fault state is reset before RelayTest's own set-up, so no count or flag from one
    // case carries into the next.
    void SetUp() override {
        g_nFaultError = 0;
        g_nFailedCalls = 0;
        g_bBrokenConnectionEnded = false;
        g_nFloodSent = 0;
        RelayTest::SetUp();
    }
};

using ErrorCase = FaultCase<DWORD>;

class ReadFaultTest : public RelayFaultTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ReadFaultTest, EndsTheConnectionKeepsWhatWasIssuedAndServesTheNext) {
    // Each read now fails with the case's error, and only a disconnect ends the fault.
    ExpectNextServedAfterTheConnectionBreaks([] {
        g_nFaultError = GetParam().m_Detail;
        Calls().m_pfnReadFile = &BrokenConnectionReadFile;
        Calls().m_pfnDisconnectNamedPipe = &DisconnectHealingBrokenConnection;
    });
    EXPECT_GT(g_nFailedCalls, 0);
    EXPECT_TRUE(g_bBrokenConnectionEnded) << "the failed connection was kept";
}

// Each error runs as its own case, named by its label through CFaultCaseName.
INSTANTIATE_TEST_SUITE_P(Errors, ReadFaultTest,
                         testing::Values(ErrorCase{"ACCESS_DENIED", ERROR_ACCESS_DENIED},
                                         ErrorCase{"NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY},
                                         ErrorCase{"OPERATION_ABORTED", ERROR_OPERATION_ABORTED},
                                         ErrorCase{"INVALID_FUNCTION", ERROR_INVALID_FUNCTION}),
                         CFaultCaseName());

using RecycleFault = FaultCase<void (*)(CommandPipeSystemCalls* pCalls)>;

class RecycleFaultTest : public RelayFaultTest, public testing::WithParamInterface<RecycleFault> {};

TEST_P(RecycleFaultTest, NextClientIsServedOnceTheFaultIsGone) {
    g_nFaultError = ERROR_NOT_ENOUGH_MEMORY;
    // Installs the case's failing call, which is one of the two calls a recycle makes.
    GetParam().m_Detail(&Calls());
    {
        // The client lives only in this scope, so it has sent one message and left before any
        // frame runs.
        CTestClient first;
        ASSERT_TRUE(first.Connect(COMMAND_PIPE_NAME));
        ASSERT_TRUE(first.Send("one"));
    }
    // The client has gone, so the frame that reads its message also recycles the pipe.
    for (int nFrame = 0; nFrame < 200 && g_nFailedCalls == 0; ++nFrame) {
        Frame();
    }
    ASSERT_GT(g_nFailedCalls, 0);
    // More frames while the fault holds: the message already read must stay issued once and only
    // once.
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    EXPECT_EQ(IssuedCommands(), Commands{"one\n"});

    ClearFault();
    std::thread next = ClientInTurn({"two"});
    FramesUntil(2);
    next.join();
    EXPECT_EQ(IssuedCommands(), (Commands{"one\n", "two\n"}));
}

INSTANTIATE_TEST_SUITE_P(Calls, RecycleFaultTest,
                         testing::Values(RecycleFault{"DisconnectNamedPipe",
                                                      [](CommandPipeSystemCalls* pCalls) {
                                                          pCalls->m_pfnDisconnectNamedPipe =
                                                              &FailingDisconnectNamedPipe;
                                                      }},
                                         RecycleFault{"ConnectNamedPipe",
                                                      [](CommandPipeSystemCalls* pCalls) {
                                                          pCalls->m_pfnConnectNamedPipe =
                                                              &FailingConnectNamedPipe;
                                                      }}),
                         CFaultCaseName());

class CreationFaultTest : public RelayFaultTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(CreationFaultTest, LoadFailsAndALaterLoadServes) {
    g_TavrelServerPlugin.UnloadPlugin();
    g_nFaultError = GetParam().m_Detail;
    // Every pipe creation now fails, so the load below cannot open its pipe.
    Calls().m_pfnCreateNamedPipeA = &FailingCreateNamedPipeA;
    EXPECT_FALSE(g_TavrelServerPlugin.LoadPlugin(FakeEngineFactory, nullptr));
    // One failed call means the load gave up at the first failed creation and did not retry.
    EXPECT_EQ(g_nFailedCalls, 1);
    g_TavrelServerPlugin.UnloadPlugin();

    // With the real calls back, a fresh load serves a client as usual.
    ClearFault();
    Load();
    std::thread client = ClientInTurn({"after"});
    FramesUntil(1);
    client.join();
    EXPECT_EQ(IssuedCommands(), Commands{"after\n"});
}

INSTANTIATE_TEST_SUITE_P(Errors, CreationFaultTest,
                         testing::Values(ErrorCase{"ACCESS_DENIED", ERROR_ACCESS_DENIED},
                                         ErrorCase{"NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY}),
                         CFaultCaseName());

TEST_F(RelayFaultTest, FloodIsIssuedAFrameLimitAtATimeInOrder) {
    // Two full frames' worth plus 44 messages, so at least three frames are needed and the order
    // must hold across the frames.
    g_nFloodSize = 2 * COMMAND_MESSAGES_PER_FRAME + 44;
    Calls().m_pfnReadFile = &FloodReadFile;
    ExpectFloodSpreadOverFrames(g_nFloodSize);
}

} // namespace
