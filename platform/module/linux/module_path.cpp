// The module's own path from the dynamic loader, and the C library's heap as the process heap.
#include "platform/module/module_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <link.h>

namespace {

struct AddressSearch {
    uintptr_t m_nAddress;
    const char* m_pszPath; // null until the object holding the address is found
};

int FindObjectHoldingAddress(dl_phdr_info* pInfo, size_t /*nInfoSize*/, void* pSearch) {
    AddressSearch* pAddressSearch = static_cast<AddressSearch*>(pSearch);
    for (ElfW(Half) nHeader = 0; nHeader < pInfo->dlpi_phnum; ++nHeader) {
        const ElfW(Phdr)& segment = pInfo->dlpi_phdr[nHeader];
        const uintptr_t nStart = pInfo->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && pAddressSearch->m_nAddress - nStart < segment.p_memsz) {
            // The loader names the main program by no path; it was started by this name.
            pAddressSearch->m_pszPath =
                pInfo->dlpi_name[0] != '\0' ? pInfo->dlpi_name : program_invocation_name;
            return 1;
        }
    }
    return 0;
}

} // namespace

bool ReadModulePath(const void* pAddressInModule, char* pBuffer, uint32_t nCapacity) {
    // The loader's own list of objects, as old as the C library: no newer loader call needed.
    AddressSearch search{reinterpret_cast<uintptr_t>(pAddressInModule), nullptr};
    if (dl_iterate_phdr(&FindObjectHoldingAddress, &search) == 0 || search.m_pszPath == nullptr) {
        return false;
    }
    const size_t nLength = std::strlen(search.m_pszPath);
    // An empty name tells nothing about the module.
    if (nLength == 0 || nLength >= nCapacity) {
        return false;
    }
    std::memcpy(pBuffer, search.m_pszPath, nLength + 1);
    return true;
}

char* TakeProcessHeapBlock(uint32_t nSize) {
    // The process's C library is the host's own; its heap outlives the module.
    return static_cast<char*>(std::malloc(nSize));
}

char ModulePathSeparator() {
    return '/';
}
