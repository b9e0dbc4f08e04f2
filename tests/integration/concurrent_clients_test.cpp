// Many clients at once: every tavrel-send started together against one tavrel-host must have each
// of its numbered commands issued exactly once and in its own order. Counts come from the build
// (TAVREL_STRESS_CLIENTS, TAVREL_STRESS_COMMANDS), smaller where processes are dear.
#include "platform/tools/child_process.h"
#include "tests/integration/host_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int CLIENT_COUNT = TAVREL_STRESS_CLIENTS;
constexpr int COMMAND_COUNT = TAVREL_STRESS_COMMANDS;
// Busy clients wait their turn; this only bounds a hang.
constexpr const char* CLIENT_TIMEOUT_S = "600";

struct DeliveryCounts {
    int m_nLost = 0;
    int m_nDuplicated = 0;
    int m_nOutOfOrder = 0;
    int m_nForeign = 0;
};

// Parses "] echo c<client>-<n>"; false for any other line.
bool ParseIssuedCommand(const std::string& strLine, int* pnClient, int* pnCommand) {
    int nConsumed = 0;
    return std::sscanf(strLine.c_str(), "] echo c%d-%d%n", pnClient, pnCommand, &nConsumed) == 2 &&
           static_cast<size_t>(nConsumed) == strLine.size();
}

class ConcurrentClients : public HostProcess {
protected:
    std::vector<CChildProcess> m_Clients;
};

TEST_F(ConcurrentClients, EveryCommandArrivesOnceAndInEachClientsOrder) {
    ASSERT_NO_FATAL_FAILURE(StartAndAwaitBanner({"--tickrate", "200"}));

    for (int nClient = 0; nClient < CLIENT_COUNT; ++nClient) {
        std::string strError;
        CChildProcess client = StartChildProcess(
            {TAVREL_SEND_PATH, "--pipe", HOST_PIPE_NAME, "--timeout", CLIENT_TIMEOUT_S}, &strError);
        ASSERT_TRUE(client) << strError;
        m_Clients.push_back(std::move(client));
    }
    // Each client reads its whole input before it connects, so all of them contend together.
    for (int nClient = 0; nClient < CLIENT_COUNT; ++nClient) {
        std::string strInput;
        for (int nCommand = 0; nCommand < COMMAND_COUNT; ++nCommand) {
            strInput += "echo c" + std::to_string(nClient) + "-" + std::to_string(nCommand) + "\n";
        }
        ASSERT_TRUE(m_Clients[nClient].WriteInput(strInput));
        m_Clients[nClient].CloseInput();
    }

    std::vector<std::vector<int>> seen(CLIENT_COUNT, std::vector<int>(COMMAND_COUNT, 0));
    std::vector<int> nextExpected(CLIENT_COUNT, 0);
    DeliveryCounts counts;
    int nIssued = 0;
    std::string strLine;
    while (nIssued < CLIENT_COUNT * COMMAND_COUNT &&
           m_Host.ReadOutputLine(&strLine, HOST_WAIT_MS) == ChildOutputRead::Line) {
        int nClient = 0;
        int nCommand = 0;
        if (strLine.rfind("] ", 0) != 0) {
            continue; // the echo's own output
        }
        if (!ParseIssuedCommand(strLine, &nClient, &nCommand) || nClient < 0 ||
            nClient >= CLIENT_COUNT || nCommand < 0 || nCommand >= COMMAND_COUNT) {
            ++counts.m_nForeign;
            continue;
        }
        ++nIssued;
        if (seen[nClient][nCommand]++ > 0) {
            ++counts.m_nDuplicated;
        }
        if (nCommand != nextExpected[nClient]) {
            ++counts.m_nOutOfOrder;
        }
        nextExpected[nClient] = nCommand + 1;
    }
    for (const std::vector<int>& clientSeen : seen) {
        for (int nTimes : clientSeen) {
            counts.m_nLost += nTimes == 0 ? 1 : 0;
        }
    }

    for (int nClient = 0; nClient < CLIENT_COUNT; ++nClient) {
        int nExitCode = -1;
        EXPECT_TRUE(m_Clients[nClient].WaitForExit(HOST_WAIT_MS, &nExitCode));
        EXPECT_EQ(nExitCode, 0) << "client " << nClient << ": " << m_Clients[nClient].ReadErrors();
    }

    std::printf("%d clients x %d commands: issued %d, lost %d, duplicated %d, out of order %d, "
                "unexpected %d\n",
                CLIENT_COUNT, COMMAND_COUNT, nIssued, counts.m_nLost, counts.m_nDuplicated,
                counts.m_nOutOfOrder, counts.m_nForeign);
    EXPECT_EQ(counts.m_nLost, 0);
    EXPECT_EQ(counts.m_nDuplicated, 0);
    EXPECT_EQ(counts.m_nOutOfOrder, 0);
    EXPECT_EQ(counts.m_nForeign, 0);

    SendWithTavrelSend("quit");
    EXPECT_EQ(HostExitCode(), 0);
}

} // namespace
