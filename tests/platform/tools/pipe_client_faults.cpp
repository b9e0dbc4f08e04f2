// The two runs of a client fault: the client end alone, then tavrel-send's session.
#include "tests/platform/tools/pipe_client_faults.h"

#include "platform/module/command_pipe.h"
#include "plugin/command_protocol.h"
#include "tests/support/unique_pipe_name.h"
#include "tools/send/send_session.h"

#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The one message each run sends. A row that counts as sent must find exactly this at the server.
const std::string MESSAGE = "status";

// A server of its own for one run, under a name no other run uses.
class CFaultServer {
public:
    // If creation fails, m_hPipe stays INVALID_COMMAND_PIPE_HANDLE. IsServing reports that before
    // a fault is armed, and the destructor then closes nothing.
    CFaultServer()
        : m_strName(UniquePipeName("client_fault")), m_hPipe(CreateCommandPipe(m_strName.c_str())) {
    }
    ~CFaultServer() {
        if (m_hPipe != INVALID_COMMAND_PIPE_HANDLE) {
            CloseCommandPipe(m_hPipe);
        }
    }
    // Copies are deleted so only one object ever closes the handle.
    CFaultServer(const CFaultServer&) = delete;
    CFaultServer& operator=(const CFaultServer&) = delete;

    bool IsServing() const { return m_hPipe != INVALID_COMMAND_PIPE_HANDLE; }
    const std::string& Name() const { return m_strName; }

    // The messages a client has written, up to the first read that finds no further message.
    Strings Received() {
        Strings messages;
        char buffer[COMMAND_MESSAGE_MAX];
        uint32_t nRead = 0;
        // Stops at the first result other than Message, so a server that got nothing gives an
        // empty list.
        while (ReadCommandPipe(m_hPipe, buffer, sizeof(buffer), &nRead) ==
               CommandPipeRead::Message) {
            messages.emplace_back(buffer, nRead);
        }
        return messages;
    }

private:
    std::string m_strName;
    CommandPipeHandle m_hPipe;
};

// Replaces only the first PIPE. With name X, "no server on pipe PIPE (waited 0 s)" becomes "no
// server on pipe X (waited 0 s)". Text without PIPE, such as the empty line of a run that sent
// everything, comes back unchanged.
std::string WithPipeName(std::string strText, const std::string& strPipeName) {
    const size_t nAt = strText.find("PIPE");
    return nAt == std::string::npos ? strText : strText.replace(nAt, 4, strPipeName);
}

} // namespace

void PrintTo(const ClientFault& fault, std::ostream* pStream) {
    *pStream << fault.m_pszName;
}

std::string ClientFaultName(const testing::TestParamInfo<ClientFault>& info) {
    return info.param.m_pszName;
}

void ExpectClientFaultSeenAsListed(const ClientFault& fault) {
    // The server should hold the message only when the row's connect and its send both succeed;
    // every other row expects an empty server.
    const bool bSent =
        fault.m_eConnect == PipeConnectResult::Connected && fault.m_eSend == PipeSendResult::Sent;
    const Strings expected = bSent ? Strings{MESSAGE} : Strings{};
    {
        SCOPED_TRACE("the client end");
        CFaultServer server;
        ASSERT_TRUE(server.IsServing());
        // Armed again in each run: the first run may use up a counted fault, such as the two
        // interrupted sends, so the second needs it fresh.
        fault.m_pfnArm();
        PipeClientHandle hPipe = INVALID_PIPE_CLIENT_HANDLE;
        const PipeConnectResult eConnect = ConnectToCommandPipe(server.Name().c_str(), &hPipe);
        EXPECT_EQ(eConnect, fault.m_eConnect);
        // Only a Connected result gives a handle to send on and disconnect; otherwise the row's
        // send result goes unchecked in this run.
        if (eConnect == PipeConnectResult::Connected) {
            EXPECT_EQ(SendPipeMessage(hPipe, MESSAGE.data(), static_cast<uint32_t>(MESSAGE.size())),
                      fault.m_eSend);
            DisconnectFromCommandPipe(hPipe);
        }
        EXPECT_EQ(server.Received(), expected);
    }
    {
        SCOPED_TRACE("tavrel-send");
        CFaultServer server;
        ASSERT_TRUE(server.IsServing());
        fault.m_pfnArm();
        const SendReport report = RunSendSession(SystemSendSystem(), server.Name(), {MESSAGE}, 0);
        // What tavrel-send prints after its name, and its exit code.
        const std::string strSeen = report.m_eOutcome == SendOutcome::AllSent
                                        ? std::string()
                                        : DescribeSendFailure(report, server.Name(), 1, 0);
        // Only a session that did not send everything prints a line. Its text is compared with the
        // row's after PIPE becomes this run's pipe name.
        EXPECT_EQ(strSeen, WithPipeName(fault.m_pszSeen, server.Name()));
        // The exit code depends on the outcome alone, so every row whose send is Broken or Failed
        // expects 74.
        EXPECT_EQ(ExitCodeForOutcome(report.m_eOutcome), fault.m_nExitCode);
        EXPECT_EQ(server.Received(), expected);
    }
}
