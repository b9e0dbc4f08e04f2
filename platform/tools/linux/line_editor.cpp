// The line editor on Linux: libedit, reading its keys through ReadStandardInput so that Ctrl-C
// lands in the wait for a key as it does everywhere else in the client, and the history file.
//
// libedit switches the terminal to its own mode only after it has shown the prompt, and back to
// the terminal's line mode when it returns a line. Keys typed in the terminal's line mode would
// be echoed raw and cooked (a Ctrl-D there is lost), so from opening to closing the editor the
// terminal holds keys back instead: unechoed and uncooked, they wait for libedit at the prompt.
// Closing puts the terminal back as it was found; so does Ctrl-Z, for as long as the client is
// stopped.
#include "platform/tools/line_editor.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <histedit.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/tools/linux/history_file.h"

struct LineEditor {
    EditLine* m_pEditLine = nullptr;
    HistoryW* m_pHistory = nullptr;
    std::function<void(const std::string&)> m_Report;
    std::wstring m_strPrompt;
    bool m_bUtf8 = false; // else every byte is a character of its own
    std::mbstate_t m_Decoding{};
    InputRead m_eKeyRead = InputRead::Data; // why the last key could not be read, if it could not
    std::string m_strHistoryPath;           // empty when no history file is kept
    std::string m_strLast;                  // the latest line in the history
    termios m_TerminalFound{};
};

namespace {

constexpr const char* HISTORY_OFF = "; history is not saved";

LineEditor* g_pOpenEditor = nullptr;
volatile std::sig_atomic_t g_nEditing = 0;       // inside libedit, a line being typed
volatile std::sig_atomic_t g_nWaitingForKey = 0; // libedit waits in ReadKey: it may draw now
volatile std::sig_atomic_t g_nRedrawDue = 0;     // continued while libedit was busy
volatile std::sig_atomic_t g_nContinued = 0;
struct sigaction g_SuspendFound {};
struct sigaction g_ContinueFound {};

extern "C" void OnContinue(int) {
    g_nContinued = 1;
}

// Ctrl-Z: the shell gets the terminal as it was found while the client is stopped. After fg the
// mode of the moment comes back and, when a line was being typed, the prompt and the line are
// drawn again below what the shell wrote meanwhile: at once when libedit was waiting for a key,
// else before it waits for the next. Where nothing stops the client (its process group has no
// shell to continue it), nothing is drawn.
extern "C" void OnSuspend(int) {
    int nError = errno;
    termios current{};
    bool bKnown = tcgetattr(STDIN_FILENO, &current) == 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_pOpenEditor->m_TerminalFound);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    g_nContinued = 0;
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP); // stopped here until continued
    sigprocmask(SIG_BLOCK, &suspend, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    if (bKnown) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &current);
    }
    if (g_nContinued != 0 && g_nWaitingForKey != 0) {
        el_set(g_pOpenEditor->m_pEditLine, EL_REFRESH);
    } else if (g_nContinued != 0 && g_nEditing != 0) {
        g_nRedrawDue = 1;
    }
    errno = nError;
}

void CatchSuspend(LineEditor* pEditor) {
    g_pOpenEditor = pEditor;
    struct sigaction handler {};
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART; // a line being sent meanwhile goes on undisturbed
    handler.sa_handler = OnContinue;
    sigaction(SIGCONT, &handler, &g_ContinueFound);
    handler.sa_handler = OnSuspend;
    sigaction(SIGTSTP, &handler, &g_SuspendFound);
    // A shell without job control has the client ignore Ctrl-Z; so it stays.
    if (g_SuspendFound.sa_handler == SIG_IGN) {
        sigaction(SIGTSTP, &g_SuspendFound, nullptr);
    }
}

void ReleaseSuspend() {
    sigaction(SIGTSTP, &g_SuspendFound, nullptr);
    sigaction(SIGCONT, &g_ContinueFound, nullptr);
    g_pOpenEditor = nullptr;
}

void Report(LineEditor* pEditor, const std::string& strLine) {
    if (pEditor->m_Report) {
        pEditor->m_Report(strLine);
    }
}

bool NamesUtf8(const char* pszLocale) {
    return std::strstr(pszLocale, "UTF-8") != nullptr || std::strstr(pszLocale, "utf8") != nullptr;
}

// Lines are taken as UTF-8 when the person's locale says so, and otherwise byte by byte, so any
// byte typed reaches the server as typed. Other multibyte character sets would need conversion
// modules, which a program linked whole cannot load safely; their bytes go through one by one.
bool ChooseCharacters() {
    const char* pszWanted = "";
    for (const char* pszName : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* pszValue = std::getenv(pszName);
        if (pszValue != nullptr && pszValue[0] != '\0') {
            pszWanted = pszValue;
            break;
        }
    }
    // The system's own locale files may be of another C library than ours.
    if (std::setlocale(LC_CTYPE, "") == nullptr && NamesUtf8(pszWanted)) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        return true;
    }
    std::setlocale(LC_CTYPE, "C");
    return false;
}

std::wstring Widened(LineEditor* pEditor, const std::string& strText) {
    std::wstring strWide;
    std::mbstate_t state{};
    for (size_t i = 0; i < strText.size();) {
        wchar_t c = static_cast<unsigned char>(strText[i]);
        size_t nUsed = 1;
        if (pEditor->m_bUtf8) {
            nUsed = std::mbrtowc(&c, strText.data() + i, strText.size() - i, &state);
            if (nUsed == static_cast<size_t>(-1) || nUsed == static_cast<size_t>(-2)) {
                state = std::mbstate_t();
                ++i; // not a character: left out
                continue;
            }
            nUsed = nUsed == 0 ? 1 : nUsed;
        }
        strWide += c;
        i += nUsed;
    }
    return strWide;
}

std::string Narrowed(LineEditor* pEditor, const wchar_t* pszText, size_t nLength) {
    std::string strText;
    std::mbstate_t state{};
    for (size_t i = 0; i < nLength; ++i) {
        if (!pEditor->m_bUtf8) {
            strText += static_cast<char>(pszText[i]);
            continue;
        }
        char bytes[MB_LEN_MAX];
        size_t nBytes = std::wcrtomb(bytes, pszText[i], &state);
        if (nBytes != static_cast<size_t>(-1)) {
            strText.append(bytes, nBytes);
        }
    }
    return strText;
}

LineEditor* EditorOf(EditLine* pEditLine) {
    LineEditor* pEditor = nullptr;
    el_wget(pEditLine, EL_CLIENTDATA, &pEditor);
    return pEditor;
}

wchar_t* ShowPrompt(EditLine* pEditLine) {
    return &EditorOf(pEditLine)->m_strPrompt[0];
}

// libedit's reader of keys: 1 with a character, 0 at the end of input, -1 otherwise.
int ReadKey(EditLine* pEditLine, wchar_t* pcKey) {
    LineEditor* pEditor = EditorOf(pEditLine);
    for (;;) {
        char cByte = 0;
        uint32_t nRead = 0;
        sigset_t suspend;
        sigemptyset(&suspend);
        sigaddset(&suspend, SIGTSTP);
        sigprocmask(SIG_BLOCK, &suspend, nullptr);
        if (g_nRedrawDue != 0) {
            g_nRedrawDue = 0;
            el_set(pEditLine, EL_REFRESH);
        }
        g_nWaitingForKey = 1;
        sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
        InputRead eRead = ReadStandardInput(&cByte, 1, &nRead);
        g_nWaitingForKey = 0;
        if (eRead != InputRead::Data) {
            pEditor->m_eKeyRead = eRead;
            return eRead == InputRead::End ? 0 : -1;
        }
        if (!pEditor->m_bUtf8) {
            *pcKey = static_cast<unsigned char>(cByte);
            return 1;
        }
        size_t nUsed = std::mbrtowc(pcKey, &cByte, 1, &pEditor->m_Decoding);
        if (nUsed == static_cast<size_t>(-1)) {
            pEditor->m_Decoding = std::mbstate_t(); // not UTF-8: dropped
        } else if (nUsed != static_cast<size_t>(-2)) {
            return 1;
        }
    }
}

// The keys a shell's users expect where libedit's own choice differs.
void BindKeys(LineEditor* pEditor) {
    EditLine* pEditLine = pEditor->m_pEditLine;
    el_wset(pEditLine, EL_EDITOR, L"emacs");
    el_wset(pEditLine, EL_BIND, L"^R", L"em-inc-search-prev", nullptr);
    el_wset(pEditLine, EL_BIND, L"^U", L"vi-kill-line-prev", nullptr);
    el_wset(pEditLine, EL_BIND, L"^W", L"ed-delete-prev-word", nullptr);
    if (!pEditor->m_bUtf8) {
        // Bytes above 127 would otherwise act as Meta keys; they are text, as typed.
        for (wchar_t c = 0x80; c <= 0xff; ++c) {
            const wchar_t szKey[] = {c, L'\0'};
            el_wset(pEditLine, EL_BIND, szKey, L"ed-insert", nullptr);
        }
    }
}

void HoldKeys(LineEditor* pEditor) {
    termios holding = pEditor->m_TerminalFound;
    holding.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    holding.c_cc[VMIN] = 1;
    holding.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &holding);
}

void AddToMemory(LineEditor* pEditor, const std::string& strLine) {
    HistEventW event;
    history_w(pEditor->m_pHistory, &event, H_ENTER, Widened(pEditor, strLine).c_str());
    pEditor->m_strLast = strLine;
}

void LoadHistory(LineEditor* pEditor) {
    pEditor->m_strHistoryPath = HistoryFilePath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (pEditor->m_strHistoryPath.empty()) {
        Report(pEditor, std::string("HOME is not set") + HISTORY_OFF);
        return;
    }
    std::vector<std::string> lines;
    std::string strProblem;
    if (!ReadHistoryFile(pEditor->m_strHistoryPath, &lines, &strProblem)) {
        // Writing now would replace lines we could not read.
        Report(pEditor, strProblem + HISTORY_OFF);
        pEditor->m_strHistoryPath.clear();
        return;
    }
    for (const std::string& strLine : lines) {
        AddToMemory(pEditor, strLine);
    }
}

} // namespace

LineEditor* OpenLineEditor(const LineEditorSettings& settings) {
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
        return nullptr;
    }
    LineEditor* pEditor = new LineEditor;
    pEditor->m_Report = settings.m_Report;
    pEditor->m_bUtf8 = ChooseCharacters();
    // libedit says in words of its own, while it starts, that it does not know the terminal;
    // those are caught and told once in ours.
    char* pszTold = nullptr;
    size_t nTold = 0;
    FILE* pTold = open_memstream(&pszTold, &nTold);
    pEditor->m_pEditLine = el_init("tavrel-send", stdin, stdout, pTold != nullptr ? pTold : stderr);
    if (pTold != nullptr) {
        if (pEditor->m_pEditLine != nullptr) {
            el_wset(pEditor->m_pEditLine, EL_SETFP, 2, stderr);
        }
        std::fclose(pTold);
        if (nTold > 0) {
            const char* pszTerm = std::getenv("TERM");
            std::string strTerm = pszTerm != nullptr && pszTerm[0] != '\0' ? pszTerm : "dumb";
            Report(pEditor, "no description of terminal type \"" + strTerm +
                                "\" found; editing with plain settings");
        }
        std::free(pszTold);
    }
    if (pEditor->m_pEditLine == nullptr) {
        delete pEditor;
        return nullptr;
    }
    pEditor->m_pHistory = history_winit();
    HistEventW event;
    history_w(pEditor->m_pHistory, &event, H_SETSIZE, static_cast<int>(HISTORY_FILE_LINES));
    el_wset(pEditor->m_pEditLine, EL_CLIENTDATA, pEditor);
    el_wset(pEditor->m_pEditLine, EL_HIST, history_w, pEditor->m_pHistory);
    el_wset(pEditor->m_pEditLine, EL_PROMPT, ShowPrompt);
    el_wset(pEditor->m_pEditLine, EL_GETCFN, ReadKey);
    BindKeys(pEditor);
    if (settings.m_bKeepHistory) {
        LoadHistory(pEditor);
    }
    tcgetattr(STDIN_FILENO, &pEditor->m_TerminalFound);
    CatchSuspend(pEditor);
    HoldKeys(pEditor);
    return pEditor;
}

InputRead ReadEditedLine(LineEditor* pEditor, const char* pszPrompt, std::string* pstrLine) {
    pEditor->m_strPrompt.assign(pszPrompt, pszPrompt + std::strlen(pszPrompt));
    pEditor->m_eKeyRead = InputRead::Data;
    pEditor->m_Decoding = std::mbstate_t();
    int nCount = 0;
    g_nEditing = 1;
    const wchar_t* pszLine = el_wgets(pEditor->m_pEditLine, &nCount);
    g_nEditing = 0;
    g_nRedrawDue = 0;
    HoldKeys(pEditor);
    if (pszLine != nullptr && nCount > 0 && pszLine[nCount - 1] == L'\n') {
        *pstrLine = Narrowed(pEditor, pszLine, static_cast<size_t>(nCount - 1));
        return InputRead::Data;
    }
    // Ctrl-D on an empty line ends the input without a failed read; a line cut short by the end
    // of input is not sent.
    if (pEditor->m_eKeyRead != InputRead::Data) {
        return pEditor->m_eKeyRead;
    }
    return pszLine == nullptr && nCount < 0 ? InputRead::Failed : InputRead::End;
}

void RememberEditedLine(LineEditor* pEditor, const std::string& strLine) {
    // A NUL byte or a line break could not be recalled as it was typed.
    if (strLine.empty() || strLine == pEditor->m_strLast ||
        strLine.find_first_of(std::string("\0\n", 2)) != std::string::npos) {
        return;
    }
    AddToMemory(pEditor, strLine);
    std::string strProblem;
    if (!pEditor->m_strHistoryPath.empty() &&
        !AddToHistoryFile(pEditor->m_strHistoryPath, strLine, &strProblem)) {
        Report(pEditor, strProblem + HISTORY_OFF);
        pEditor->m_strHistoryPath.clear();
    }
}

void CloseLineEditor(LineEditor* pEditor) {
    if (pEditor == nullptr) {
        return;
    }
    ReleaseSuspend();
    el_end(pEditor->m_pEditLine);
    history_wend(pEditor->m_pHistory);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &pEditor->m_TerminalFound);
    delete pEditor;
}
