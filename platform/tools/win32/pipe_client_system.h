// The system calls the Windows pipe client makes for its own handle, one entry per call, reached
// only through this table so that tests can make any of them fail (a replacement reports its
// error with SetLastError, as the system does). The client never changes the table; a test that
// replaces entries puts the defaults back before it ends, and no client call may run meanwhile.
#pragma once

#include <windows.h>

struct PipeClientSystemCalls {
    HANDLE(WINAPI* m_pfnCreateFileA)
    (LPCSTR pszName, DWORD nAccess, DWORD nShareMode, LPSECURITY_ATTRIBUTES pSecurityAttributes,
     DWORD nCreation, DWORD nFlags, HANDLE hTemplate);
    BOOL(WINAPI* m_pfnWriteFile)
    (HANDLE hFile, LPCVOID pData, DWORD nToWrite, LPDWORD pnWritten, LPOVERLAPPED pOverlapped);
    BOOL(WINAPI* m_pfnCloseHandle)(HANDLE hObject);
};

extern PipeClientSystemCalls g_PipeClientSystemCalls;
extern const PipeClientSystemCalls g_DefaultPipeClientSystemCalls;
