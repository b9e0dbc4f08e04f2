// Looking a user's number up in the local account file.
#include "platform/tools/linux/local_users.h"

#include <fstream>

std::string NameOfUser(uid_t nUser, const char* pszAccountFile) {
    const std::string strNumber = std::to_string(nUser);
    std::ifstream accounts(pszAccountFile);
    std::string strLine;
    while (std::getline(accounts, strLine)) {
        // The name, then the password field, then the number.
        const size_t nNameEnd = strLine.find(':');
        const size_t nNumberStart =
            nNameEnd == std::string::npos ? nNameEnd : strLine.find(':', nNameEnd + 1);
        if (nNameEnd == 0 || nNumberStart == std::string::npos) {
            continue;
        }
        const size_t nNumberEnd = strLine.find(':', nNumberStart + 1);
        if (nNumberEnd != std::string::npos &&
            strLine.compare(nNumberStart + 1, nNumberEnd - nNumberStart - 1, strNumber) == 0) {
            return strLine.substr(0, nNameEnd);
        }
    }
    return "user " + strNumber;
}
