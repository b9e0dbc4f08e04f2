// Clients that misbehave beside well-behaved ones: killed in the middle of a burst, connected but
// silent, and a process that keeps trying to take the pipe's name while clients come and go.
#include "platform/module/command_pipe.h"
#include "platform/tools/child_process.h"
#include "tests/integration/host_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

class ClientFaults : public HostProcess {
protected:
    void StartFaultClient(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{TAVREL_FAULT_CLIENT_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::string strError;
        m_FaultClient = StartChildProcess(command, &strError);
        ASSERT_TRUE(m_FaultClient) << strError;
    }

    // A tavrel-send that waits as long as it must for its turn.
    void StartGoodClient(const std::vector<std::string>& commands) {
        std::vector<std::string> command{TAVREL_SEND_PATH, "--pipe", HOST_PIPE_NAME, "--timeout",
                                         "120"};
        command.insert(command.end(), commands.begin(), commands.end());
        std::string strError;
        m_GoodClient = StartChildProcess(command, &strError);
        ASSERT_TRUE(m_GoodClient) << strError;
    }

    // Typed commands run in frames, so seeing two in turn means at least one whole frame, relay
    // included, ran after this call began.
    void AwaitWholeFrame() {
        for (const char* pszMarker : {"echo frame-marker-1", "echo frame-marker-2"}) {
            ASSERT_TRUE(m_Host.WriteInput(std::string(pszMarker) + "\n"));
            ASSERT_TRUE(SeeLine(std::string("] ") + pszMarker));
        }
    }

    bool Seen(const std::string& strLine) const {
        for (const std::string& strSeen : m_SeenLines) {
            if (strSeen == strLine) {
                return true;
            }
        }
        return false;
    }

    CChildProcess m_FaultClient;
    CChildProcess m_GoodClient;
};

TEST_F(ClientFaults, KilledClientLeavesAnUnbrokenPrefixAndOthersAreServed) {
    ASSERT_NO_FATAL_FAILURE(StartAndAwaitBanner());
    ASSERT_NO_FATAL_FAILURE(StartFaultClient({"endless", HOST_PIPE_NAME, "k"}));
    ASSERT_TRUE(SeeLine("] echo k-100"));
    ASSERT_NO_FATAL_FAILURE(StartGoodClient({"echo good-0", "echo good-1", "echo good-2"}));
    m_FaultClient = CChildProcess(); // killed while still writing

    // Whatever it had written whole is issued, in order and without a gap, then the next client.
    int nNext = 101;
    std::string strLine;
    for (;;) {
        ASSERT_EQ(m_Host.ReadOutputLine(&strLine, HOST_WAIT_MS), ChildOutputRead::Line);
        int nMessage = -1;
        int nConsumed = 0;
        if (std::sscanf(strLine.c_str(), "] echo k-%d%n", &nMessage, &nConsumed) == 1 &&
            static_cast<size_t>(nConsumed) == strLine.size()) {
            ASSERT_EQ(nMessage, nNext) << "the killed client's messages broke order";
            ++nNext;
        } else if (strLine.rfind("] ", 0) == 0) {
            EXPECT_EQ(strLine, "] echo good-0");
            break;
        }
    }
    EXPECT_TRUE(SeeLine("] echo good-1"));
    EXPECT_TRUE(SeeLine("] echo good-2"));
    int nExitCode = -1;
    EXPECT_TRUE(m_GoodClient.WaitForExit(HOST_WAIT_MS, &nExitCode));
    EXPECT_EQ(nExitCode, 0) << m_GoodClient.ReadErrors();
}

TEST_F(ClientFaults, SilentClientHoldsTheServingSlotUntilItLeaves) {
    ASSERT_NO_FATAL_FAILURE(StartAndAwaitBanner());
    ASSERT_NO_FATAL_FAILURE(StartFaultClient({"silent", HOST_PIPE_NAME}));
    std::string strLine;
    ASSERT_EQ(m_FaultClient.ReadOutputLine(&strLine, HOST_WAIT_MS), ChildOutputRead::Line);
    ASSERT_EQ(strLine, "connected");
    ASSERT_NO_FATAL_FAILURE(AwaitWholeFrame()); // the relay has taken the silent client
    ASSERT_NO_FATAL_FAILURE(StartGoodClient({"echo after-silence"}));
    ASSERT_NO_FATAL_FAILURE(AwaitWholeFrame());
    ASSERT_NO_FATAL_FAILURE(AwaitWholeFrame());
    // The host sees nothing from the silent client, and the later one waits its turn.
    EXPECT_FALSE(Seen("] echo after-silence")) << SeenSoFar();

    m_FaultClient.CloseInput();
    EXPECT_TRUE(SeeLine("] echo after-silence"));
    int nExitCode = -1;
    EXPECT_TRUE(m_GoodClient.WaitForExit(HOST_WAIT_MS, &nExitCode));
    EXPECT_EQ(nExitCode, 0) << m_GoodClient.ReadErrors();
}

TEST_F(ClientFaults, NameIsNeverTakenWhileClientsComeAndGo) {
    ASSERT_NO_FATAL_FAILURE(StartAndAwaitBanner());
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::atomic<int> taken{0};
    std::thread squatter([&] {
        while (!stop.load()) {
            CommandPipeHandle hPipe = CreateCommandPipe(HOST_PIPE_NAME);
            attempts.fetch_add(1);
            if (hPipe != INVALID_COMMAND_PIPE_HANDLE) {
                taken.fetch_add(1);
                CloseCommandPipe(hPipe);
            }
        }
    });
    for (int nClient = 0; nClient < 20; ++nClient) {
        std::string strCommand = "echo client-" + std::to_string(nClient);
        SendWithTavrelSend(strCommand);
        EXPECT_TRUE(SeeLine("] " + strCommand));
    }
    stop.store(true);
    squatter.join();
    EXPECT_GT(attempts.load(), 0);
    EXPECT_EQ(taken.load(), 0);
}

} // namespace
