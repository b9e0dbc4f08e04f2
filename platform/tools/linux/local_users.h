// Names of the machine's own user accounts, for messages. Read from the account file itself: the
// client is one static program, where the C library's user lookup would need the build machine's
// C library at run time.
#pragma once

#include <string>
#include <sys/types.h>

// The name of user nUser among the local accounts listed in pszAccountFile (lines of
// "name:password:user:group:..."), or "user N" when none of them has that number or the file
// cannot be read.
std::string NameOfUser(uid_t nUser, const char* pszAccountFile = "/etc/passwd");
