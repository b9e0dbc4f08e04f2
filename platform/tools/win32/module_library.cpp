// Module loading on Windows: the system loader, and the executable's own file name.
#include "platform/tools/module_library.h"

#include "platform/tools/win32/system_error.h"

#include <windows.h>

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

ModuleLibraryHandle LoadModuleLibrary(const char* pszPath, std::string* pError) {
    // The loader wants backslashes, and searches its path for a bare name; a server means the
    // file it was given.
    std::string strPath = pszPath;
    bool bHasDirectory = false;
    for (char& c : strPath) {
        if (IsSeparator(c) || c == ':') {
            bHasDirectory = true;
        }
        if (c == '/') {
            c = '\\';
        }
    }
    if (!bHasDirectory) {
        strPath.insert(0, ".\\");
    }
    // A file that is not a module must be an error result, never a dialog on the server's screen.
    DWORD nOldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &nOldMode);
    HMODULE hLibrary = LoadLibraryA(strPath.c_str());
    DWORD nError = GetLastError();
    SetThreadErrorMode(nOldMode, nullptr);
    if (hLibrary == nullptr && pError != nullptr) {
        *pError = SystemErrorText(nError);
    }
    return hLibrary;
}

void* FindModuleSymbol(ModuleLibraryHandle hLibrary, const char* pszName) {
    // An exported address is what it is, code or data, whatever type the loader gives it.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(hLibrary), pszName));
}

void UnloadModuleLibrary(ModuleLibraryHandle hLibrary) {
    FreeLibrary(static_cast<HMODULE>(hLibrary));
}

std::string ModuleFileName(const char* pszBaseName) {
    return std::string(pszBaseName) + ".dll";
}

std::string ExecutableDirectory() {
    // The system truncates silently to the buffer, so grow it until the whole name fits.
    std::string strPath(MAX_PATH, '\0');
    for (;;) {
        DWORD nLength =
            GetModuleFileNameA(nullptr, &strPath[0], static_cast<DWORD>(strPath.size()));
        if (nLength == 0) {
            return std::string();
        }
        if (nLength < strPath.size()) {
            strPath.resize(nLength);
            break;
        }
        if (strPath.size() >= 32768) {
            return std::string();
        }
        strPath.resize(strPath.size() * 2);
    }
    size_t nLastSeparator = strPath.find_last_of("\\/");
    if (nLastSeparator == std::string::npos) {
        return std::string();
    }
    // A drive's root keeps its separator: "C:\".
    bool bDriveRoot = nLastSeparator == 2 && strPath[1] == ':';
    return strPath.substr(0, bDriveRoot ? nLastSeparator + 1 : nLastSeparator);
}

std::string PathBesideExecutable(const char* pszFileName) {
    std::string strDirectory = ExecutableDirectory();
    if (strDirectory.empty()) {
        return pszFileName;
    }
    if (!IsSeparator(strDirectory.back())) {
        strDirectory += '\\';
    }
    return strDirectory + pszFileName;
}
