// What the server and client ends of the command pipe share on Linux: how a pipe name becomes an
// abstract socket address, and which peers may talk to each other.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

// "\\.\pipe\NAME" (or a bare NAME) becomes the abstract address "\0NAME". Fails for an empty or
// over-long name.
bool MakeAbstractAddress(const char* pszPipeName, sockaddr_un* pAddress, socklen_t* pnLength);

using GetSocketOptionCall = int (*)(int nSocket, int nLevel, int nOption, void* pValue,
                                    socklen_t* pnLength);

// The user the process at the other end of nSocket runs as; false when the system cannot say.
bool ReadPeerUser(int nSocket, GetSocketOptionCall pfnGetSocketOption, uid_t* pnPeerUser);

enum class PipeEnd { Server, Client };

// Whom each end deals with, by the user the other end runs as; the one rule of both ends.
// The server serves its own user, and root, who could act as anyone anyway. The client sends only
// to a server of its own user: that server certainly serves it, and no process of another user,
// root's included, can be a squatter on the name that collects what it sends.
bool PipePeerIsTrusted(PipeEnd eOurEnd, uid_t nPeerUser, uid_t nOurUser);
