// What a process holds from the system, for tests that look for growth across many cycles.
#pragma once

// Open descriptors (POSIX) or handles (Windows) of this process; -1 when the system does not tell
// (Wine counts no handles). A test that needs a count it cannot have is skipped, never passed.
int CountOpenHandles();

// Threads of this process; -1 when the system does not tell.
int CountThreads();
