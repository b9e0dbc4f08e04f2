// Module loading on Linux: the dynamic loader, and /proc for the executable's own path.
#include "platform/tools/module_library.h"

#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

ModuleLibraryHandle LoadModuleLibrary(const char* pszPath, std::string* pError) {
    // dlopen searches the library path for a bare name; a server means the file it was given.
    std::string strPath = pszPath;
    if (strPath.find('/') == std::string::npos) {
        strPath.insert(0, "./");
    }
    void* hLibrary = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hLibrary == nullptr && pError != nullptr) {
        const char* pszReason = dlerror();
        *pError = pszReason != nullptr ? pszReason : "unknown loader error";
    }
    return hLibrary;
}

void* FindModuleSymbol(ModuleLibraryHandle hLibrary, const char* pszName) {
    return dlsym(hLibrary, pszName);
}

void UnloadModuleLibrary(ModuleLibraryHandle hLibrary) {
    dlclose(hLibrary);
}

std::string ModuleFileName(const char* pszBaseName) {
    return std::string(pszBaseName) + ".so";
}

std::string ExecutableDirectory() {
    char szPath[PATH_MAX];
    ssize_t nLength = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (nLength <= 0) {
        return std::string();
    }
    szPath[nLength] = '\0';
    const char* pszLastSlash = std::strrchr(szPath, '/');
    if (pszLastSlash == nullptr) {
        return std::string();
    }
    // The root directory keeps its slash.
    return std::string(szPath, pszLastSlash == szPath ? 1 : pszLastSlash - szPath);
}

std::string PathBesideExecutable(const char* pszFileName) {
    std::string strDirectory = ExecutableDirectory();
    if (strDirectory.empty()) {
        return pszFileName;
    }
    if (strDirectory.back() != '/') {
        strDirectory += '/';
    }
    return strDirectory + pszFileName;
}
