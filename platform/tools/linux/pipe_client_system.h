// The system calls the Linux pipe client makes, one entry per call, reached only through this
// table so that tests can make any of them fail. The client never changes the table; a test that
// replaces entries puts the defaults back before it ends, and no client call may run meanwhile.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

struct PipeClientSystemCalls {
    int (*m_pfnSocket)(int nDomain, int nType, int nProtocol);
    int (*m_pfnConnect)(int nSocket, const sockaddr* pAddress, socklen_t nLength);
    // The peer check's.
    int (*m_pfnGetSockOpt)(int nSocket, int nLevel, int nOption, void* pValue, socklen_t* pnLength);
    // fcntl with an int argument, the only form the client uses (F_GETFL ignores it).
    int (*m_pfnFcntl)(int nDescriptor, int nCommand, int nArgument);
    ssize_t (*m_pfnSend)(int nSocket, const void* pData, size_t nLength, int nFlags);
    int (*m_pfnClose)(int nDescriptor);
};

extern PipeClientSystemCalls g_PipeClientSystemCalls;
extern const PipeClientSystemCalls g_DefaultPipeClientSystemCalls;
