// Cutting a child's output into lines.
#include "platform/tools/output_lines.h"

bool TakeOutputLine(std::string* pstrPending, bool bEnded, std::string* pLine) {
    size_t nBreak = pstrPending->find('\n');
    if (nBreak != std::string::npos) {
        // For "ab\r\ncd", nBreak is 3 and nEnd is 2, so the line is "ab" and "cd" stays pending.
        size_t nEnd = nBreak > 0 && (*pstrPending)[nBreak - 1] == '\r' ? nBreak - 1 : nBreak;
        pLine->assign(*pstrPending, 0, nEnd);
        pstrPending->erase(0, nBreak + 1);
        return true;
    }
    if (bEnded && !pstrPending->empty()) {
        // Swapping hands over the unterminated tail without copying it; the clear then empties
        // whatever *pLine held before.
        pLine->swap(*pstrPending);
        pstrPending->clear();
        return true;
    }
    return false;
}
