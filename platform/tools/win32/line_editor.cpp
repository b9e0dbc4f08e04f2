// The line editor on Windows is the console's own: read in its line input mode, the console
// edits the line (Left, Right, Home, End, Backspace, Delete, Esc) and recalls the lines entered
// since it opened (Up, Down, F7 lists them, F8 searches them). The console keeps them in memory
// only, so there is no history file to read or write.
#include "platform/tools/line_editor.h"

#include <cstdio>
#include <windows.h>

#include "platform/tools/output_lines.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

struct LineEditor {
    HANDLE m_hInput;
    DWORD m_nModeFound;       // put back when the session ends
    std::string m_strPending; // read but not yet handed over
    bool m_bEnded = false;
};

LineEditor* OpenLineEditor(const LineEditorSettings&) {
    HANDLE hInput = GetStdHandle(STD_INPUT_HANDLE);
    DWORD nMode = 0;
    if (!GetConsoleMode(hInput, &nMode)) {
        return nullptr;
    }
    // Line input with its echo is what edits and recalls lines; processed input makes Ctrl-C a
    // signal. Virtual terminal input would hand over the keys' escape sequences instead.
    DWORD nEditing = (nMode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT) &
                     ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_INPUT);
    if (nEditing != nMode && !SetConsoleMode(hInput, nEditing)) {
        return nullptr;
    }
    return new LineEditor{hInput, nMode, std::string(), false};
}

InputRead ReadEditedLine(LineEditor* pEditor, const char* pszPrompt, std::string* pstrLine) {
    std::fputs(pszPrompt, stdout);
    std::fflush(stdout);
    // The console hands over one line per read, or part of a long one.
    while (!TakeOutputLine(&pEditor->m_strPending, pEditor->m_bEnded, pstrLine)) {
        if (pEditor->m_bEnded) {
            return InputRead::End;
        }
        char buffer[4096];
        uint32_t nRead = 0;
        InputRead eRead = ReadStandardInput(buffer, sizeof(buffer), &nRead);
        if (eRead == InputRead::End) {
            pEditor->m_bEnded = true;
        } else if (eRead != InputRead::Data) {
            return eRead;
        } else {
            pEditor->m_strPending.append(buffer, nRead);
        }
    }
    return InputRead::Data;
}

void RememberEditedLine(LineEditor*, const std::string&) {
    // The console remembers what was entered at it by itself.
}

void CloseLineEditor(LineEditor* pEditor) {
    if (pEditor == nullptr) {
        return;
    }
    SetConsoleMode(pEditor->m_hInput, pEditor->m_nModeFound);
    delete pEditor;
}
