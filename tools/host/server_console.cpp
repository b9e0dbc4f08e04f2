// Command buffer, line splitting and the console's own commands.
#include "tools/host/server_console.h"

#include <algorithm>
#include <cctype>

namespace {

// Newline is absent because Execute has already split the text on it.
const char BLANKS[] = " \t\r";

// Lengths must match and letters compare case-blind, so "QUIT" matches "quit" but "quit2" does
// not. tolower goes through unsigned char because a negative char other than EOF is undefined for
// it.
bool SameName(const std::string& strLeft, const std::string& strRight) {
    return strLeft.size() == strRight.size() &&
           std::equal(strLeft.begin(), strLeft.end(), strRight.begin(),
                      [](char cLeft, char cRight) {
                          return std::tolower(static_cast<unsigned char>(cLeft)) ==
                                 std::tolower(static_cast<unsigned char>(cRight));
                      });
}

} // namespace

CServerConsole::CServerConsole(std::ostream& output) : m_Output(output) {
    // quit and exit share one handler; help lists commands in the order they were first added.
    auto quit = [](CServerConsole& console, const std::string&) { console.RequestQuit(); };
    AddCommand("quit", "stop the server", quit);
    AddCommand("exit", "stop the server", quit);
    AddCommand("echo", "print the rest of the line",
               [](CServerConsole& console, const std::string& strArguments) {
                   console.Print(strArguments);
               });
    AddCommand("help", "list the commands", [](CServerConsole& console, const std::string&) {
        for (const Command& command : console.m_Commands) {
            console.Print("  " + command.m_strName + " - " + command.m_strHelp);
        }
    });
}

void CServerConsole::AddCommand(const std::string& strName, const std::string& strHelp,
                                CommandHandler handler) {
    // Replacement keeps the old slot, so the command keeps its place in help's list while taking
    // the new spelling.
    for (Command& command : m_Commands) {
        if (SameName(command.m_strName, strName)) {
            command = Command{strName, strHelp, std::move(handler)};
            return;
        }
    }
    m_Commands.push_back(Command{strName, strHelp, std::move(handler)});
}

void CServerConsole::AddText(const char* pszText) {
    // Only a missing final break is added, so "a\nb" becomes "a\nb\n" and runs as two lines; an
    // empty buffer stays empty.
    m_strBuffer += pszText;
    // Text without a final line break still ends its command.
    if (!m_strBuffer.empty() && m_strBuffer.back() != '\n') {
        m_strBuffer += '\n';
    }
}

void CServerConsole::Execute() {
    std::string strPending;
    // The loop walks a private copy, so AddText calls made by a running command cannot shift it.
    // Lines left after quit are dropped with the copy.
    strPending.swap(m_strBuffer);
    size_t nStart = 0;
    // Nothing runs after quit: the server is going down.
    while (nStart < strPending.size() && !m_bQuitRequested) {
        // AddText keeps every buffer ending in a line break, so a break always exists at or after
        // nStart and find never returns npos here.
        size_t nEnd = strPending.find('\n', nStart);
        ExecuteLine(strPending.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
}

void CServerConsole::Print(const std::string& strLine) {
    m_Output << strLine << std::endl;
}

void CServerConsole::ExecuteLine(const std::string& strLine) {
    size_t nFirst = strLine.find_first_not_of(BLANKS);
    if (nFirst == std::string::npos) {
        return;
    }
    // Trims blanks at both ends: "  echo  hi \r" becomes "echo  hi", echoed as "] echo  hi".
    std::string strText = strLine.substr(nFirst, strLine.find_last_not_of(BLANKS) + 1 - nFirst);
    Print("] " + strText);

    size_t nNameEnd = strText.find_first_of(BLANKS);
    std::string strName = strText.substr(0, nNameEnd);
    std::string strArguments;
    if (nNameEnd != std::string::npos) {
        // The text ends in a non-blank, so a blank found after the name is always followed by one;
        // "echo  hi" gives arguments "hi".
        strArguments = strText.substr(strText.find_first_not_of(BLANKS, nNameEnd));
    }
    if (const Command* pCommand = FindCommand(strName)) {
        // A copy, because the handler may add commands and so move the one running.
        CommandHandler handler = pCommand->m_Handler;
        handler(*this, strArguments);
        return;
    }
    // Console variables come after the commands.
    if (m_NameHandler) {
        // Copied for the same reason as a command handler: the handler may call SetNameHandler
        // while it runs.
        NameHandler handler = m_NameHandler;
        if (handler(*this, strName, strArguments)) {
            return;
        }
    }
    // Also reached when the name handler declines.
    Print("Unknown command \"" + strName + "\"");
}

// The pointer points into m_Commands and is valid only until AddCommand next grows the vector.
const CServerConsole::Command* CServerConsole::FindCommand(const std::string& strName) const {
    for (const Command& command : m_Commands) {
        if (SameName(command.m_strName, strName)) {
            return &command;
        }
    }
    return nullptr;
}
