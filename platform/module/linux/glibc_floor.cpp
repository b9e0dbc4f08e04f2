// Linked into the shipped module alone, which the linker makes call these in place of the C
// library functions of the same name (--wrap): each forwards to that function's oldest version,
// which every glibc has kept, where the build machine's glibc would bind its newest one, too new
// for the oldest systems the module supports (glibc 2.17). The built-file checks name any
// function that needs to be added here.
#include <cstddef>

#if defined(__x86_64__)
#define TAVREL_OLDEST_GLIBC "GLIBC_2.2.5"
#elif defined(__i386__)
#define TAVREL_OLDEST_GLIBC "GLIBC_2.0"
#else
#error "name the oldest glibc version of this architecture"
#endif

extern "C" {

void* OldestMemcpy(void* pTarget, const void* pSource, size_t nBytes);
double OldestPow(double dblBase, double dblExponent);
__asm__(".symver OldestMemcpy, memcpy@" TAVREL_OLDEST_GLIBC);
__asm__(".symver OldestPow, pow@" TAVREL_OLDEST_GLIBC);

// The oldest memcpy is memmove: as fast, and safe with overlapping blocks as well.
void* __wrap_memcpy(void* pTarget, const void* pSource, size_t nBytes) {
    return OldestMemcpy(pTarget, pSource, nBytes);
}

// The oldest pow gives the same results; only its error reporting takes an older path.
double __wrap_pow(double dblBase, double dblExponent) {
    return OldestPow(dblBase, dblExponent);
}
}
