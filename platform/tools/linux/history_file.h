// The interactive console's history between sessions: a text file of one entry per line, oldest
// first, private to the user. Sessions may run at once, so each change locks the file, writes
// the new contents under a temporary name and renames that over the file: a reader sees the old
// file or the new one, never half of one, and a line added meanwhile by another session is kept.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The file keeps this many of the latest lines.
constexpr size_t HISTORY_FILE_LINES = 1000;

// $XDG_STATE_HOME/tavrel/history, else $HOME/.local/state/tavrel/history. A variable that is
// unset (null), empty or relative names no folder; empty when neither does.
std::string HistoryFilePath(const char* pszStateHome, const char* pszHome);

// The file's last HISTORY_FILE_LINES lines, empty lines left out. A missing file is an empty
// history. False, with the reason in *pstrProblem, when it cannot be read.
bool ReadHistoryFile(const std::string& strPath, std::vector<std::string>* pLines,
                     std::string* pstrProblem);

// Adds strLine at the end, unless the file ends with it already, and drops the oldest lines
// beyond HISTORY_FILE_LINES. Missing folders on the way are made, private (0700); the file is
// private (0600). False, with the reason in *pstrProblem, when it cannot be written.
bool AddToHistoryFile(const std::string& strPath, const std::string& strLine,
                      std::string* pstrProblem);
