// What lets the floor host need nothing newer than glibc 2.17, though it is linked on a newer
// system: the linker makes the host call these in place of the C library functions of the same
// name (--wrap), and each forwards to that function's oldest version, which every glibc has kept.
// The loader functions' oldest versions live in libdl on systems older than glibc 2.34, which is
// why the host also needs libdl.
#include <cstddef>

#if defined(__x86_64__)
#define TAVREL_OLDEST_GLIBC "GLIBC_2.2.5"
#define TAVREL_OLDEST_DLOPEN "GLIBC_2.2.5"
#elif defined(__i386__)
#define TAVREL_OLDEST_GLIBC "GLIBC_2.0"
#define TAVREL_OLDEST_DLOPEN "GLIBC_2.1"
#else
#error "name the oldest glibc versions of this architecture"
#endif

using MainFunction = int (*)(int, char**, char**);
using Initialiser = void (*)(int, char**, char**);
using Finaliser = void (*)();

extern "C" {

int OldestLibcStartMain(MainFunction pfnMain, int nArguments, char** ppArguments,
                        Initialiser pfnInit, Finaliser pfnFini, Finaliser pfnLoaderFini,
                        void* pStackEnd);
void* OldestDlopen(const char* pszPath, int nMode);
void* OldestDlsym(void* hLibrary, const char* pszName);
char* OldestDlerror();
int OldestDlclose(void* hLibrary);
__asm__(".symver OldestLibcStartMain, __libc_start_main@" TAVREL_OLDEST_GLIBC);
__asm__(".symver OldestDlopen, dlopen@" TAVREL_OLDEST_DLOPEN);
__asm__(".symver OldestDlsym, dlsym@" TAVREL_OLDEST_GLIBC);
__asm__(".symver OldestDlerror, dlerror@" TAVREL_OLDEST_GLIBC);
__asm__(".symver OldestDlclose, dlclose@" TAVREL_OLDEST_GLIBC);

// The linker's bounds of the program's own initialisers, and the start file's _init.
extern Initialiser __init_array_start[] __attribute__((visibility("hidden")));
extern Initialiser __init_array_end[] __attribute__((visibility("hidden")));
void _init();
}

namespace {

// What the C library's start-up before glibc 2.34 expected the start file to pass: the routine
// that runs the program's own initialisers. Newer start files pass none and leave that to newer
// C libraries, which also still call a routine that is passed.
void RunProgramInitialisers(int nArguments, char** ppArguments, char** ppEnvironment) {
    _init();
    for (Initialiser* ppfnInit = __init_array_start; ppfnInit != __init_array_end; ++ppfnInit) {
        (*ppfnInit)(nArguments, ppArguments, ppEnvironment);
    }
}

} // namespace

extern "C" {

int __wrap___libc_start_main(MainFunction pfnMain, int nArguments, char** ppArguments,
                             Initialiser pfnInit, Finaliser pfnFini, Finaliser pfnLoaderFini,
                             void* pStackEnd) {
    return OldestLibcStartMain(pfnMain, nArguments, ppArguments,
                               pfnInit != nullptr ? pfnInit : &RunProgramInitialisers, pfnFini,
                               pfnLoaderFini, pStackEnd);
}

void* __wrap_dlopen(const char* pszPath, int nMode) {
    return OldestDlopen(pszPath, nMode);
}

void* __wrap_dlsym(void* hLibrary, const char* pszName) {
    return OldestDlsym(hLibrary, pszName);
}

char* __wrap_dlerror() {
    return OldestDlerror();
}

int __wrap_dlclose(void* hLibrary) {
    return OldestDlclose(hLibrary);
}
}
