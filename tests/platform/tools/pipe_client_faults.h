// A table of faults injected into the pipe client's table of system calls, shared by each
// platform's fault tests: what the client end then reports, and what a user of tavrel-send sees.
#pragma once

#include "platform/tools/pipe_client.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct ClientFault {
    const char* m_pszName;
    // Replaces entries of the platform's table; called before each run, so it also resets what
    // the fault counts.
    void (*m_pfnArm)();
    PipeConnectResult m_eConnect;
    PipeSendResult m_eSend; // of one message, when connected
    int m_nExitCode;        // tavrel-send's
    // tavrel-send's line after its program name, PIPE standing for the pipe's name; empty when it
    // prints none.
    const char* m_pszSeen;
};

void PrintTo(const ClientFault& fault, std::ostream* pStream);

std::string ClientFaultName(const testing::TestParamInfo<ClientFault>& info);

// Runs the fault twice, each time against a server of its own: through the client end (connect,
// send "status", disconnect), then through tavrel-send's session (one attempt, that one message).
// Each run must give the row's results, and the server must receive the message exactly when the
// row says it was sent. The caller puts the table's defaults back afterwards.
void ExpectClientFaultSeenAsListed(const ClientFault& fault);
