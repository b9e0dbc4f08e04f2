// Counts from the system: the process's handle count and a snapshot of its threads.
#include "tests/integration/process_resources.h"

#include <windows.h>

#include <tlhelp32.h>

int CountOpenHandles() {
    DWORD nHandles = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &nHandles)) {
        return -1;
    }
    // A count that misses a handle opened here tells nothing: Wine answers 0 whatever is open.
    HANDLE hProbe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (hProbe == nullptr) {
        return -1;
    }
    DWORD nWithProbe = 0;
    const bool bCounted =
        GetProcessHandleCount(GetCurrentProcess(), &nWithProbe) && nWithProbe > nHandles;
    CloseHandle(hProbe);
    return bCounted ? static_cast<int>(nHandles) : -1;
}

int CountThreads() {
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const DWORD nProcess = GetCurrentProcessId();
    int nThreads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore;
         bMore = Thread32Next(hSnapshot, &entry)) {
        nThreads += entry.th32OwnerProcessID == nProcess ? 1 : 0;
    }
    CloseHandle(hSnapshot);
    return nThreads;
}
