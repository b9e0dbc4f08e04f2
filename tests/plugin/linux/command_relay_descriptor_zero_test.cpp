// A host whose standard input is closed: descriptor 0 is the lowest free one, so the pipe's
// listener or a client's connection gets it. The pipe must treat it as the valid descriptor it is,
// and must never read or close a descriptor 0 that it does not own.
#include "platform/module/linux/command_pipe_system.h"
#include "tests/plugin/command_relay_test.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsOpen(int nDescriptor) {
    return fcntl(nDescriptor, F_GETFD) != -1;
}

bool IsSocket(int nDescriptor) {
    struct stat status {};
    return fstat(nDescriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

int FailingAccept4(int, sockaddr*, socklen_t*, int) {
    errno = EMFILE;
    return -1;
}

class DescriptorZeroTest
    : public RelayFaultTestBase<&g_CommandPipeSystemCalls, &g_DefaultCommandPipeSystemCalls> {
protected:
    // Loads only when a case asks, so that it can free descriptor 0 first.
    void SetUp() override {
        PluginTest::SetUp();
        m_nSavedInput = fcntl(0, F_DUPFD_CLOEXEC, 3);
        // Each case decides when descriptor 0 is free, so it starts taken even where this
        // process was started without a standard input.
        if (m_nSavedInput < 0) {
            ASSERT_EQ(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
        }
    }

    void TearDown() override {
        RelayFaultTestBase::TearDown();
        // Standard input as it was: restored, or closed again where it was closed to begin with.
        if (m_nSavedInput >= 0) {
            dup2(m_nSavedInput, 0);
            close(m_nSavedInput);
        } else {
            close(0);
        }
    }

    // As a host whose standard input was closed.
    static void CloseStandardInput() { close(0); }

    static void SendAndLeave(const std::string& strMessage) {
        CTestClient client;
        ASSERT_TRUE(client.Connect(COMMAND_PIPE_NAME));
        ASSERT_TRUE(client.Send(strMessage));
    }

    int m_nSavedInput = -1;
};

TEST_F(DescriptorZeroTest, ListenerOnDescriptorZeroServesAndIsClosedAtUnload) {
    CloseStandardInput();
    Load();
    ASSERT_TRUE(IsSocket(0)) << "the listener should have taken descriptor 0";

    ASSERT_NO_FATAL_FAILURE(SendAndLeave("status"));
    Frame();
    EXPECT_EQ(IssuedCommands(), Commands{"status\n"});

    g_TavrelServerPlugin.UnloadPlugin();
    EXPECT_FALSE(IsOpen(0));
}

// What a client writes on a Linux local socket is queued at once, so one frame hears it.
TEST_F(DescriptorZeroTest, ConnectionOnDescriptorZeroIsKeptAcrossFramesThenClosed) {
    Load();
    {
        // The client is in this process: its own socket comes first, so the server's end of the
        // connection is the one that takes descriptor 0.
        CTestClient client;
        ASSERT_TRUE(client.Connect(COMMAND_PIPE_NAME));
        CloseStandardInput();
        ASSERT_TRUE(client.Send("first"));
        Frame();
        EXPECT_EQ(IssuedCommands(), Commands{"first\n"});
        ASSERT_TRUE(IsSocket(0)) << "the connection should have taken descriptor 0";

        ASSERT_TRUE(client.Send("second"));
        Frame();
        EXPECT_EQ(IssuedCommands(), (Commands{"first\n", "second\n"}));
    }
    Frame();
    EXPECT_FALSE(IsOpen(0)) << "the departed client's connection was kept";

    ASSERT_NO_FATAL_FAILURE(SendAndLeave("third"));
    Frame();
    EXPECT_EQ(IssuedCommands(), (Commands{"first\n", "second\n", "third\n"}));
}

// The host's descriptor 0 holds a message of its own; a failed accept must leave it unread.
TEST_F(DescriptorZeroTest, FailedAcceptLeavesTheHostsDescriptorZeroAlone) {
    Load();
    int hostEnds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, hostEnds), 0);
    ASSERT_EQ(dup2(hostEnds[0], 0), 0);
    close(hostEnds[0]);
    const std::string strHostsOwn = "the host's own";
    ASSERT_EQ(send(hostEnds[1], strHostsOwn.data(), strHostsOwn.size(), 0),
              static_cast<ssize_t>(strHostsOwn.size()));

    Calls().m_pfnAccept4 = &FailingAccept4;
    ASSERT_NO_FATAL_FAILURE(SendAndLeave("waiting"));
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    EXPECT_TRUE(IssuedCommands().empty());
    ASSERT_TRUE(IsOpen(0)) << "the pipe closed a descriptor it does not own";
    char buffer[64];
    const ssize_t nRead = recv(0, buffer, sizeof(buffer), MSG_DONTWAIT);
    EXPECT_EQ(std::string(buffer, nRead > 0 ? static_cast<size_t>(nRead) : 0), strHostsOwn);
    close(hostEnds[1]);

    ClearFault();
    Frame();
    EXPECT_EQ(IssuedCommands(), Commands{"waiting\n"});
}

} // namespace
