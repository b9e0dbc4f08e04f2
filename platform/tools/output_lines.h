// Cutting a child's output into lines as it arrives; the same on every platform.
#pragma once

#include <string>

// Moves the first whole line of *pstrPending into *pLine, without its line break ("\n" or
// "\r\n"), and returns true. Once the output has ended (bEnded), text left without a line break
// is the last line. False when no line is ready; *pLine is then untouched.
bool TakeOutputLine(std::string* pstrPending, bool bEnded, std::string* pLine);
