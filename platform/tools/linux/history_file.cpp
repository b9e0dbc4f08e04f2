// The history file on Linux. Every change rewrites the whole file, which holds at most a thousand
// short lines: simpler than appending, and a change that fails half-way leaves the old file whole.
#include "platform/tools/linux/history_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason(const std::string& strWhat) {
    return strWhat + ": " + std::strerror(errno);
}

bool IsAbsolute(const char* pszPath) {
    return pszPath != nullptr && pszPath[0] == '/';
}

// Reads the rest of the file; false with errno set when a read fails.
bool ReadAll(int nFile, std::string* pstrContents) {
    char buffer[16384];
    for (;;) {
        ssize_t nRead = read(nFile, buffer, sizeof(buffer));
        if (nRead == 0) {
            return true;
        }
        if (nRead < 0 && errno != EINTR) {
            return false;
        }
        if (nRead > 0) {
            pstrContents->append(buffer, static_cast<size_t>(nRead));
        }
    }
}

bool WriteAll(int nFile, const std::string& strContents) {
    size_t nDone = 0;
    while (nDone < strContents.size()) {
        ssize_t nWritten = write(nFile, strContents.data() + nDone, strContents.size() - nDone);
        if (nWritten < 0 && errno != EINTR) {
            return false;
        }
        if (nWritten > 0) {
            nDone += static_cast<size_t>(nWritten);
        }
    }
    return true;
}

// The non-empty lines, the last HISTORY_FILE_LINES of them. A last line without a line break
// counts: someone may have edited the file.
std::vector<std::string> LastLines(const std::string& strContents) {
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < strContents.size()) {
        size_t nEnd = strContents.find('\n', nStart);
        if (nEnd == std::string::npos) {
            nEnd = strContents.size();
        }
        if (nEnd > nStart) {
            lines.push_back(strContents.substr(nStart, nEnd - nStart));
        }
        nStart = nEnd + 1;
    }
    if (lines.size() > HISTORY_FILE_LINES) {
        lines.erase(lines.begin(), lines.end() - HISTORY_FILE_LINES);
    }
    return lines;
}

// Makes each missing folder of strFolder private to the user. One that exists stays as it is.
bool MakePrivateFolders(const std::string& strFolder, std::string* pstrProblem) {
    for (size_t nEnd = strFolder.find('/', 1);; nEnd = strFolder.find('/', nEnd + 1)) {
        std::string strPart = strFolder.substr(0, nEnd);
        if (mkdir(strPart.c_str(), 0700) == 0) {
            // A strict umask must not leave the folder closed to its own user.
            chmod(strPart.c_str(), 0700);
        } else if (errno != EEXIST) {
            *pstrProblem = Reason("cannot make history folder " + strPart);
            return false;
        }
        if (nEnd == std::string::npos) {
            return true;
        }
    }
}

// Opens the file that strPath names now, made if missing, and locks it. A session that renamed a
// new file over it while we waited for the lock leaves us holding the old one: then again.
int OpenLocked(const std::string& strPath) {
    for (;;) {
        int nFile = open(strPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        if (nFile < 0) {
            return -1;
        }
        int nLocked;
        do {
            nLocked = flock(nFile, LOCK_EX);
        } while (nLocked < 0 && errno == EINTR);
        struct stat opened {};
        struct stat named {};
        if (nLocked == 0 && fstat(nFile, &opened) == 0) {
            if (stat(strPath.c_str(), &named) == 0) {
                if (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
                    return nFile;
                }
                close(nFile); // replaced
                continue;
            }
            if (errno == ENOENT) {
                close(nFile); // removed
                continue;
            }
        }
        int nError = errno;
        close(nFile);
        errno = nError;
        return -1;
    }
}

// Writes strContents to a new private file beside strPath and renames it over strPath.
bool ReplaceFile(const std::string& strPath, const std::string& strContents) {
    std::string strTemporary = strPath + ".XXXXXX";
    int nFile = mkostemp(&strTemporary[0], O_CLOEXEC);
    if (nFile < 0) {
        return false;
    }
    // On disk before the rename, so that a crash leaves the old file or the new one.
    bool bWritten = WriteAll(nFile, strContents) && fsync(nFile) == 0;
    int nError = errno;
    if (close(nFile) != 0 && bWritten) {
        bWritten = false;
        nError = errno;
    }
    if (bWritten && rename(strTemporary.c_str(), strPath.c_str()) == 0) {
        return true;
    }
    if (bWritten) {
        nError = errno;
    }
    unlink(strTemporary.c_str());
    errno = nError;
    return false;
}

} // namespace

std::string HistoryFilePath(const char* pszStateHome, const char* pszHome) {
    if (IsAbsolute(pszStateHome)) {
        return std::string(pszStateHome) + "/tavrel/history";
    }
    if (IsAbsolute(pszHome)) {
        return std::string(pszHome) + "/.local/state/tavrel/history";
    }
    return std::string();
}

bool ReadHistoryFile(const std::string& strPath, std::vector<std::string>* pLines,
                     std::string* pstrProblem) {
    pLines->clear();
    int nFile = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (nFile < 0) {
        // No file yet, or no folder for it: the first line written makes them, or says why not.
        if (errno == ENOENT || errno == ENOTDIR) {
            return true;
        }
        *pstrProblem = Reason("cannot read history file " + strPath);
        return false;
    }
    std::string strContents;
    bool bRead = ReadAll(nFile, &strContents);
    if (!bRead) {
        *pstrProblem = Reason("cannot read history file " + strPath);
    }
    close(nFile);
    if (bRead) {
        *pLines = LastLines(strContents);
    }
    return bRead;
}

bool AddToHistoryFile(const std::string& strPath, const std::string& strLine,
                      std::string* pstrProblem) {
    size_t nSlash = strPath.rfind('/');
    if (nSlash != std::string::npos && nSlash > 0 &&
        !MakePrivateFolders(strPath.substr(0, nSlash), pstrProblem)) {
        return false;
    }
    const std::string strCannot = "cannot write history file " + strPath;
    int nFile = OpenLocked(strPath);
    if (nFile < 0) {
        *pstrProblem = Reason(strCannot);
        return false;
    }
    std::string strContents;
    bool bDone = ReadAll(nFile, &strContents);
    if (bDone) {
        std::vector<std::string> lines = LastLines(strContents);
        if (lines.empty() || lines.back() != strLine) {
            lines.push_back(strLine);
            size_t nFirst =
                lines.size() > HISTORY_FILE_LINES ? lines.size() - HISTORY_FILE_LINES : 0;
            std::string strNew;
            for (size_t i = nFirst; i < lines.size(); ++i) {
                strNew += lines[i];
                strNew += '\n';
            }
            bDone = ReplaceFile(strPath, strNew);
        }
    }
    if (!bDone) {
        *pstrProblem = Reason(strCannot);
    }
    close(nFile); // lets the next session in
    return bDone;
}
