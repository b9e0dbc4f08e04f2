// The connect-with-retry and send loop of tavrel-send.
#include "tools/send/send_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

// Each Connect clears m_strServerUser before ConnectToCommandPipe may fill it, so OtherServerUser
// only describes the latest attempt.
class CSystemSendSystem final : public ISendSystem {
public:
    PipeConnectResult Connect(const char* pszPipeName, PipeClientHandle* phPipe) override {
        m_strServerUser.clear();
        return ConnectToCommandPipe(pszPipeName, phPipe, &m_strServerUser);
    }
    // A copy is returned, so the caller's text survives the next Connect.
    std::string OtherServerUser() override { return m_strServerUser; }
    PipeSendResult Send(PipeClientHandle hPipe, const void* pData, uint32_t nBytes) override {
        return SendPipeMessage(hPipe, pData, nBytes);
    }
    void Disconnect(PipeClientHandle hPipe) override { DisconnectFromCommandPipe(hPipe); }
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    void Sleep(std::chrono::steady_clock::duration waitTime) override {
        std::this_thread::sleep_for(waitTime);
    }

private:
    std::string m_strServerUser;
};

// %g gives the short form: 5 prints as "5" and 0.5 as "0.5". Timeouts go no higher than 86400,
// which %g's six significant digits print whole.
std::string FormatSeconds(double dblSeconds) {
    char szText[32];
    std::snprintf(szText, sizeof(szText), "%g", dblSeconds);
    return szText;
}

} // namespace

ISendSystem& SystemSendSystem() {
    static CSystemSendSystem s_SendSystem;
    return s_SendSystem;
}

SendOutcome ConnectWithRetry(ISendSystem& system, const std::string& strPipeName,
                             double dblTimeoutSeconds, PipeClientHandle* phPipe,
                             const SendNoticeSink& notify) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, before the first attempt. The double seconds are converted to
    // clock ticks, and the 86400 s cap keeps that conversion in range.
    const Clock::time_point deadline =
        system.Now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(dblTimeoutSeconds));

    bool bServerSeen = false;
    // Each reason to wait is told once, however often the server comes and goes.
    bool bToldAbsent = false;
    bool bToldBusy = false;
    for (;;) {
        // Connect is tried before the deadline is checked, so a timeout of 0 still gives one
        // attempt.
        const PipeConnectResult eResult = system.Connect(strPipeName.c_str(), phPipe);
        switch (eResult) {
        case PipeConnectResult::Connected:
            if (notify) {
                notify("connected to pipe " + strPipeName);
            }
            return SendOutcome::AllSent;
        case PipeConnectResult::NotThere:
            break;
        case PipeConnectResult::Busy:
            // Once any attempt finds the server busy, the flag stays set even if later attempts
            // find no pipe.
            bServerSeen = true;
            break;
        case PipeConnectResult::OtherUser:
            // A wrong user, a bad name or a failed connect ends the wait at once, since waiting
            // would not change them.
            return SendOutcome::OtherUser;
        case PipeConnectResult::BadName:
            return SendOutcome::BadName;
        case PipeConnectResult::Failed:
            return SendOutcome::ConnectFailed;
        }
        Clock::time_point now = system.Now();
        if (now >= deadline) {
            // A server that was seen even once was there; a name that never answered was not.
            return bServerSeen ? SendOutcome::ServerBusy : SendOutcome::NoServer;
        }
        // The reference picks the flag that belongs to this reason, so setting bTold marks only
        // that reason as told.
        bool& bTold = eResult == PipeConnectResult::Busy ? bToldBusy : bToldAbsent;
        if (notify && !bTold) {
            bTold = true;
            // What is left of the wait, in tenths rounded up: a wait never looks over.
            double dblLeft = std::chrono::duration<double>(deadline - now).count();
            notify((eResult == PipeConnectResult::Busy
                        ? "server on pipe " + strPipeName + " is busy"
                        : "no server on pipe " + strPipeName + " yet") +
                   "; waiting up to " + FormatSeconds(std::ceil(dblLeft * 10) / 10) + " s");
        }
        // The sleep is cut to the time that is left, so one more attempt comes at the deadline.
        // Its failure then meets now >= deadline and ends the loop.
        system.Sleep(std::min<Clock::duration>(SEND_RETRY_INTERVAL, deadline - now));
    }
}

SendOutcome OutcomeOfFailedSend(PipeSendResult eResult) {
    return eResult == PipeSendResult::Broken ? SendOutcome::Broken : SendOutcome::SendFailed;
}

SendReport RunSendSession(ISendSystem& system, const std::string& strPipeName,
                          const std::vector<std::string>& messages, double dblTimeoutSeconds,
                          const SendNoticeSink& notify) {
    // The handle stays invalid when connecting fails, which is why no Disconnect is needed on that
    // path.
    PipeClientHandle hPipe = INVALID_PIPE_CLIENT_HANDLE;
    SendOutcome eConnected =
        ConnectWithRetry(system, strPipeName, dblTimeoutSeconds, &hPipe, notify);
    if (eConnected != SendOutcome::AllSent) {
        // The server's user is fetched only for OtherUser, the one outcome whose description uses
        // it.
        return {eConnected, 0,
                eConnected == SendOutcome::OtherUser ? system.OtherServerUser() : std::string()};
    }

    SendReport report{SendOutcome::AllSent, 0, std::string()};
    // All messages share one connection, and sending stops at the first failed write. m_nSent
    // counts only the messages written before it; for example, a failure on the second message
    // leaves it at 1.
    for (const std::string& strMessage : messages) {
        PipeSendResult eResult =
            system.Send(hPipe, strMessage.data(), static_cast<uint32_t>(strMessage.size()));
        if (eResult != PipeSendResult::Sent) {
            report.m_eOutcome = OutcomeOfFailedSend(eResult);
            break;
        }
        ++report.m_nSent;
    }
    // The connection is closed whether every message went or a write failed.
    system.Disconnect(hPipe);
    return report;
}

int ExitCodeForOutcome(SendOutcome eOutcome) {
    switch (eOutcome) {
    case SendOutcome::AllSent:
        return SEND_EXIT_OK;
    case SendOutcome::NoServer:
        return SEND_EXIT_NO_SERVER;
    case SendOutcome::ServerBusy:
        return SEND_EXIT_TIMED_OUT;
    case SendOutcome::OtherUser:
        return SEND_EXIT_OTHER_USER;
    case SendOutcome::BadName:
        // A bad name comes from the command line or the environment, so it counts as a usage
        // error.
        return SEND_EXIT_USAGE;
    case SendOutcome::ConnectFailed:
        return SEND_EXIT_SYSTEM;
    case SendOutcome::Broken:
    case SendOutcome::SendFailed:
        return SEND_EXIT_IO;
    }
    // Reached only for a value outside the enumeration; it is reported as a system error.
    return SEND_EXIT_SYSTEM;
}

std::string DescribeSendProblem(SendOutcome eOutcome, const std::string& strPipeName,
                                double dblTimeoutSeconds, const std::string& strServerUser) {
    // AllSent describes no problem and gives an empty string.
    switch (eOutcome) {
    case SendOutcome::AllSent:
        break;
    case SendOutcome::NoServer:
        return "no server on pipe " + strPipeName + " (waited " + FormatSeconds(dblTimeoutSeconds) +
               " s)";
    case SendOutcome::ServerBusy:
        return "server on pipe " + strPipeName + " stayed busy for " +
               FormatSeconds(dblTimeoutSeconds) + " s";
    case SendOutcome::OtherUser:
        // The server would close the connection unread; only its own user gets through.
        return strServerUser.empty()
                   ? "server on pipe " + strPipeName +
                         " runs as another user: run tavrel-send as the user that runs it"
                   : "server on pipe " + strPipeName + " runs as " + strServerUser +
                         ", not as you: run tavrel-send as " + strServerUser;
    case SendOutcome::BadName:
        return "'" + strPipeName + "' cannot name a pipe on this system";
    case SendOutcome::ConnectFailed:
        return "cannot connect to pipe " + strPipeName;
    case SendOutcome::Broken:
        return "server on pipe " + strPipeName + " closed the connection";
    case SendOutcome::SendFailed:
        return "writing to pipe " + strPipeName + " failed";
    }
    return std::string();
}

// Only a write failure can follow a delivered message, so only Broken and SendFailed report a
// count, for example "...closed the connection; sent 1 of 3 messages". Every connect failure says
// nothing was sent, and BadName stands alone.
std::string DescribeSendFailure(const SendReport& report, const std::string& strPipeName,
                                size_t nMessages, double dblTimeoutSeconds) {
    std::string strProblem = DescribeSendProblem(report.m_eOutcome, strPipeName, dblTimeoutSeconds,
                                                 report.m_strServerUser);
    switch (report.m_eOutcome) {
    case SendOutcome::AllSent:
    case SendOutcome::BadName:
        return strProblem;
    case SendOutcome::Broken:
    case SendOutcome::SendFailed:
        return strProblem + "; sent " + std::to_string(report.m_nSent) + " of " +
               std::to_string(nMessages) + " messages";
    case SendOutcome::NoServer:
    case SendOutcome::ServerBusy:
    case SendOutcome::OtherUser:
    case SendOutcome::ConnectFailed:
        break;
    }
    return strProblem + "; nothing sent";
}
