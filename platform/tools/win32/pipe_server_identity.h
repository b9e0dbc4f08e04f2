// Who may receive a client's commands on Windows: a server of our own user only. That server
// certainly serves us, and a process of another user squatting the pipe's name gets nothing.
#pragma once

#include "platform/tools/pipe_client.h"

#include <string>
#include <windows.h>

enum class PipeServerTrust {
    Trusted,
    OtherUser, // runs as another user, or its process or token is closed to us
    Unknown,   // the system could not say
};

// Looks up the process at the server end of the client handle hPipe and that process's token. On
// OtherUser, *pstrServerUser names the server's account ("HOST\alice") where the system tells it,
// and is left empty otherwise.
PipeServerTrust CheckPipeServer(HANDLE hPipe, std::string* pstrServerUser);

// The rule on the server token's user.
bool IsTrustedPipeServer(PSID pServerUser, PSID pOurUser);

// What opening the pipe failed with, as a connection result: a pipe whose server keeps us out
// (its default security admits only its own user and administrators) counts as another user's.
PipeConnectResult ConnectResultFromOpenError(DWORD nError);
