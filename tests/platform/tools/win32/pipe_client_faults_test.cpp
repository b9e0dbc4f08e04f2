// Failing system calls of the Windows pipe client, injected through its table: each error of
// opening or writing is mapped to its result, and what the user of tavrel-send sees follows.
// Whatever fails, the client closes every handle it opened, once. A server that keeps us out is
// shown here too: Wine enforces no pipe security, so it cannot be staged.
#include "platform/tools/win32/pipe_client_system.h"
#include "tests/platform/tools/pipe_client_faults.h"

#include <algorithm>
#include <vector>

namespace {

// The error each failing stub sets with SetLastError; the arming functions store it before the
// run.
DWORD g_nFaultError = 0;
// The handles the real CreateFileA returned during a run, and every handle passed to close. The
// test compares them after sorting, so order does not matter but counts do.
std::vector<HANDLE> g_Opened;
std::vector<HANDLE> g_Closed;

// Passes the call through and records only successes, since INVALID_HANDLE_VALUE is nothing the
// client should close.
HANDLE WINAPI RecordingCreateFileA(LPCSTR pszName, DWORD nAccess, DWORD nShareMode,
                                   LPSECURITY_ATTRIBUTES pSecurityAttributes, DWORD nCreation,
                                   DWORD nFlags, HANDLE hTemplate) {
    const HANDLE hFile = CreateFileA(pszName, nAccess, nShareMode, pSecurityAttributes, nCreation,
                                     nFlags, hTemplate);
    if (hFile != INVALID_HANDLE_VALUE) {
        g_Opened.push_back(hFile);
    }
    return hFile;
}

// Records before closing, so closing a handle that was never opened, or closing one twice, shows
// up as an extra entry whatever CloseHandle returns.
BOOL WINAPI RecordingCloseHandle(HANDLE hObject) {
    g_Closed.push_back(hObject);
    return CloseHandle(hObject);
}

// No handle is created, so nothing joins g_Opened and the client has nothing to close.
HANDLE WINAPI FailingCreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                 HANDLE) {
    SetLastError(g_nFaultError);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI FailingWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD pnWritten, LPOVERLAPPED) {
    *pnWritten = 0;
    // Reports zero bytes written together with the armed error, so the row's result depends on the
    // error alone.
    SetLastError(g_nFaultError);
    return FALSE;
}

// Claims one byte less than asked: a message written in part is not one the client may count.
BOOL WINAPI ShortWriteFile(HANDLE, LPCVOID, DWORD nToWrite, LPDWORD pnWritten, LPOVERLAPPED) {
    *pnWritten = nToWrite - 1;
    // For "status" this claims 5 of 6 bytes while the call itself reports success, so only
    // comparing the count with the length can give the row's Failed.
    return TRUE;
}

// Replaces only the open; the recording CloseHandle from SetUp stays in place.
template <DWORD nError> void FailOpen() {
    g_nFaultError = nError;
    g_PipeClientSystemCalls.m_pfnCreateFileA = &FailingCreateFileA;
}

// Opens stay recorded, so the handle the client opened before the failing write is still checked
// to be closed exactly once.
template <DWORD nError> void FailWrite() {
    g_nFaultError = nError;
    g_PipeClientSystemCalls.m_pfnWriteFile = &FailingWriteFile;
}

void WriteShort() {
    g_PipeClientSystemCalls.m_pfnWriteFile = &ShortWriteFile;
}

using PCR = PipeConnectResult;
using PSR = PipeSendResult;

// Write faults come after a successful open, so their rows expect Connected and a handle to be
// closed. Open faults send nothing, and each maps to its own result, for example ERROR_PIPE_BUSY
// gives Busy and exit code 75.
const ClientFault g_Faults[] = {
    {"OpenFileNotFound", &FailOpen<ERROR_FILE_NOT_FOUND>, PCR::NotThere, PSR::Sent, 69,
     "no server on pipe PIPE (waited 0 s); nothing sent"},
    {"OpenPathNotFound", &FailOpen<ERROR_PATH_NOT_FOUND>, PCR::NotThere, PSR::Sent, 69,
     "no server on pipe PIPE (waited 0 s); nothing sent"},
    {"OpenPipeBusy", &FailOpen<ERROR_PIPE_BUSY>, PCR::Busy, PSR::Sent, 75,
     "server on pipe PIPE stayed busy for 0 s; nothing sent"},
    {"OpenAccessDenied", &FailOpen<ERROR_ACCESS_DENIED>, PCR::OtherUser, PSR::Sent, 77,
     "server on pipe PIPE runs as another user: run tavrel-send as the user that runs it; "
     "nothing sent"},
    {"OpenNotEnoughMemory", &FailOpen<ERROR_NOT_ENOUGH_MEMORY>, PCR::Failed, PSR::Sent, 71,
     "cannot connect to pipe PIPE; nothing sent"},
    {"WriteNoData", &FailWrite<ERROR_NO_DATA>, PCR::Connected, PSR::Broken, 74,
     "server on pipe PIPE closed the connection; sent 0 of 1 messages"},
    {"WriteBrokenPipe", &FailWrite<ERROR_BROKEN_PIPE>, PCR::Connected, PSR::Broken, 74,
     "server on pipe PIPE closed the connection; sent 0 of 1 messages"},
    {"WritePipeNotConnected", &FailWrite<ERROR_PIPE_NOT_CONNECTED>, PCR::Connected, PSR::Broken, 74,
     "server on pipe PIPE closed the connection; sent 0 of 1 messages"},
    {"WriteNotEnoughMemory", &FailWrite<ERROR_NOT_ENOUGH_MEMORY>, PCR::Connected, PSR::Failed, 74,
     "writing to pipe PIPE failed; sent 0 of 1 messages"},
    {"WriteShort", &WriteShort, PCR::Connected, PSR::Failed, 74,
     "writing to pipe PIPE failed; sent 0 of 1 messages"},
};

class PipeClientFaultTest : public testing::TestWithParam<ClientFault> {
protected:
    // Each row starts with empty records and with recording open and close. Arming later replaces
    // only open or write, so closes stay recorded.
    void SetUp() override {
        g_Opened.clear();
        g_Closed.clear();
        g_PipeClientSystemCalls.m_pfnCreateFileA = &RecordingCreateFileA;
        g_PipeClientSystemCalls.m_pfnCloseHandle = &RecordingCloseHandle;
    }
    // Puts the whole default table back, undoing both the recording entries and whatever the row
    // armed, so the next row starts from the defaults.
    void TearDown() override { g_PipeClientSystemCalls = g_DefaultPipeClientSystemCalls; }
};

TEST_P(PipeClientFaultTest, ClientAndUserSeeTheListedResult) {
    ExpectClientFaultSeenAsListed(GetParam());
    std::sort(g_Opened.begin(), g_Opened.end());
    std::sort(g_Closed.begin(), g_Closed.end());
    // Equal sorted lists mean each opened handle was closed exactly once and nothing else was
    // closed.
    EXPECT_EQ(g_Closed, g_Opened) << "a handle the client opened was left open or closed twice";
}

// ClientFaultName names each instance after its row, for example a suffix of WriteShort.
INSTANTIATE_TEST_SUITE_P(Faults, PipeClientFaultTest, testing::ValuesIn(g_Faults), ClientFaultName);

} // namespace
