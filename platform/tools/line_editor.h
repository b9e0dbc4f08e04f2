// Editing a line at a terminal, with a history of earlier lines, for tavrel-send's interactive
// console. On Linux a line-editing library does the editing, and the history is kept in a file
// between sessions. A Windows console edits lines and recalls this session's lines itself when it
// is read in its line input mode, which the editor makes sure of; nothing is kept there.
//
// Main thread only; one editor at a time. Call CatchInterrupts first: Ctrl-C then ends a read.
#pragma once

#include <functional>
#include <string>

#include "platform/tools/standard_input.h"

struct LineEditor;

struct LineEditorSettings {
    // Start with the history file's lines and add each remembered line to it (where the platform
    // keeps one).
    bool m_bKeepHistory = true;
    // Hears, once each, why the history cannot be kept and that the terminal is not fully known:
    // one line, without the program's name. May be empty.
    std::function<void(const std::string&)> m_Report;
};

// Null when standard input and output are no terminal this platform edits lines at; lines are
// then read plainly.
LineEditor* OpenLineEditor(const LineEditorSettings& settings);

// Shows pszPrompt and waits for a line. Data: *pstrLine holds the line as entered, without its
// line break. End: the end of input (Ctrl-D on an empty line; Ctrl-Z then Enter at a Windows
// console). Interrupted: Ctrl-C.
InputRead ReadEditedLine(LineEditor* pEditor, const char* pszPrompt, std::string* pstrLine);

// Adds a line to the history, for Up to recall in this session and, where a history file is
// kept, in later ones. Empty lines and repeats of the line before are left out.
void RememberEditedLine(LineEditor* pEditor, const std::string& strLine);

// Leaves the terminal as it was found. pEditor may be null.
void CloseLineEditor(LineEditor* pEditor);
