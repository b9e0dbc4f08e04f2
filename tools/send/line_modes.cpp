// The interactive and streaming modes of tavrel-send.
#include "tools/send/line_modes.h"

#include <cctype>
#include <cstdio>

#include "tools/send/message_batch.h"

namespace {

// Only spaces and tabs count as blanks, both for trimming and for ending the first word of a
// command; any other byte stays part of the text.
const char BLANKS[] = " \t";

// Show flushes because its text is often a prompt with no line break, which standard output could
// otherwise hold back while the program waits for input.
class CSystemLineModeOutput final : public ILineModeOutput {
public:
    void Show(const std::string& strText) override {
        std::fputs(strText.c_str(), stdout);
        std::fflush(stdout);
    }
    void Complain(const std::string& strLine) override {
        std::fprintf(stderr, "tavrel-send: %s\n", strLine.c_str());
    }
};

// Only the text is lowercased, so pszWord must be written in lowercase. The loop stops at the
// shorter of the two, and they match only when both end together: "QUIT" against "quit" matches,
// while "quits" stops with i at 4, short of its length of 5, and does not.
bool EqualsIgnoringCase(const std::string& strText, const char* pszWord) {
    size_t i = 0;
    for (; i < strText.size() && pszWord[i] != '\0'; ++i) {
        // The cast keeps bytes above 127 out of tolower as negative values, which the C library
        // does not accept.
        if (std::tolower(static_cast<unsigned char>(strText[i])) != pszWord[i]) {
            return false;
        }
    }
    return i == strText.size() && pszWord[i] == '\0';
}

// An empty or all-blank text gives an empty string. Otherwise the text runs from the first to the
// last non-blank byte: for "  quit \t" that is the 4 bytes from index 2 to index 5.
std::string Trimmed(const std::string& strText) {
    size_t nFirst = strText.find_first_not_of(BLANKS);
    if (nFirst == std::string::npos) {
        return std::string();
    }
    // find_last_not_of cannot give npos here, because the test above proved that a non-blank byte
    // exists.
    return strText.substr(nFirst, strText.find_last_not_of(BLANKS) + 1 - nFirst);
}

bool IsStopCommand(const std::string& strCommand) {
    std::string strText = Trimmed(strCommand);
    // With no blank after the first word, find_first_of gives npos and substr keeps the whole
    // rest, so " exit" is a stop command but "exits" or "quitnow" is not.
    std::string strName = strText.substr(0, strText.find_first_of(BLANKS));
    return EqualsIgnoringCase(strName, "quit") || EqualsIgnoringCase(strName, "exit");
}

// Reports a failed read of standard input; the line modes end there.
int InputFailed(ILineModeOutput& output) {
    output.Complain("cannot read standard input");
    return SEND_EXIT_IO;
}

} // namespace

ILineModeOutput& SystemLineModeOutput() {
    static CSystemLineModeOutput s_Output;
    return s_Output;
}

// The line is wrapped in a one-message batch so that FindBadMessage judges it by the same rules as
// a batch message, with nLine recorded as its origin for the report.
int CLineSender::Check(const std::string& strLine, size_t nLine) {
    MessageBatch line;
    line.m_Messages.push_back(strLine);
    line.m_Origins.push_back(nLine);
    line.m_bFromInputLines = true;
    std::string strProblem = FindBadMessage(line);
    if (strProblem.empty()) {
        return SEND_EXIT_OK;
    }
    // A line mode reports "not sent" for the one line and goes on, where a batch says "nothing
    // sent" and stops.
    m_Output.Complain(strProblem + "; not sent");
    return SEND_EXIT_BAD_MESSAGE;
}

int CLineSender::Send(const std::string& strLine, size_t nLine) {
    // The second write goes over a new connection: the first may have failed only because the
    // server let the old one go.
    for (int nAttempt = 0; nAttempt < 2; ++nAttempt) {
        // A connection is made only when none is held: the stream mode keeps one across waiting
        // lines, and the interactive mode releases it after each line.
        if (m_hPipe == INVALID_PIPE_CLIENT_HANDLE) {
            SendOutcome eConnected =
                ConnectWithRetry(m_System, m_Settings.m_strPipeName, m_Settings.m_dblTimeoutSeconds,
                                 &m_hPipe, m_Settings.m_Notify);
            if (eConnected != SendOutcome::AllSent) {
                // ConnectWithRetry may have written into m_hPipe on failure, so it is reset to
                // keep Release from disconnecting a handle that was never opened. A connect
                // failure is not retried here; only a failed write gets the second attempt.
                m_hPipe = INVALID_PIPE_CLIENT_HANDLE;
                return Fail(eConnected, nLine);
            }
        }
        PipeSendResult eResult =
            m_System.Send(m_hPipe, strLine.data(), static_cast<uint32_t>(strLine.size()));
        if (eResult == PipeSendResult::Sent) {
            return SEND_EXIT_OK;
        }
        // The failed connection is dropped so that the next attempt connects afresh. After the
        // second failure, the outcome of that write is what gets reported.
        Release();
        if (nAttempt == 1) {
            return Fail(OutcomeOfFailedSend(eResult), nLine);
        }
    }
    return SEND_EXIT_OK; // not reached: the second attempt returns
}

void CLineSender::Release() {
    if (m_hPipe != INVALID_PIPE_CLIENT_HANDLE) {
        m_System.Disconnect(m_hPipe);
        m_hPipe = INVALID_PIPE_CLIENT_HANDLE;
    }
}

// The exit code follows the outcome: for example, a server that stays busy until the timeout gives
// SEND_EXIT_TIMED_OUT.
int CLineSender::Fail(SendOutcome eOutcome, size_t nLine) {
    m_Output.Complain("line " + std::to_string(nLine) + ": " +
                      DescribeSendProblem(eOutcome, m_Settings.m_strPipeName,
                                          m_Settings.m_dblTimeoutSeconds,
                                          m_System.OtherServerUser()) +
                      "; not sent");
    return ExitCodeForOutcome(eOutcome);
}

int RunStreamMode(ISendSystem& system, ILineInput& input, ILineModeOutput& output,
                  const LineModeSettings& settings) {
    CLineSender sender(system, output, settings);
    int nStatus = SEND_EXIT_OK;
    // nLine counts empty lines too, although they are skipped, so the line named in a report
    // matches the line's place in the input.
    size_t nLine = 0;
    std::string strLine;
    for (;;) {
        // Nothing more to send for now: the server may serve someone else while we wait.
        if (!input.LineWaiting()) {
            // While lines are already queued, the connection is kept across them. Before a read
            // that could block, it is released. For example, three lines that arrive together go
            // over one connection, which is dropped before waiting for a fourth.
            sender.Release();
        }
        LineRead eRead = input.ReadLine(&strLine);
        if (eRead == LineRead::Failed) {
            return InputFailed(output);
        }
        // End and Interrupted both end the mode with the status gathered so far.
        if (eRead != LineRead::Line) {
            return nStatus;
        }
        ++nLine;
        if (strLine.empty()) {
            continue;
        }
        int nCode = sender.Check(strLine, nLine);
        if (nCode == SEND_EXIT_OK) {
            nCode = sender.Send(strLine, nLine);
        }
        // A later success does not reset the status, so the last failure's code is the one
        // returned.
        nStatus = nCode != SEND_EXIT_OK ? nCode : nStatus;
    }
}

int RunInteractiveMode(ISendSystem& system, IConsoleInput& input, ILineModeOutput& output,
                       const LineModeSettings& settings, const char* pszEndKeys) {
    output.Show("Each line you enter goes to pipe " + settings.m_strPipeName + "; " + pszEndKeys +
                " or Ctrl-C leaves.\n");
    CLineSender sender(system, output, settings);
    int nStatus = SEND_EXIT_OK;
    size_t nLine = 0;
    std::string strLine;
    for (;;) {
        LineRead eRead = input.ReadLine(INTERACTIVE_PROMPT, &strLine);
        if (eRead == LineRead::Line && !strLine.empty()) {
            // A refused line too: it may be recalled and put right.
            input.Remember(strLine);
            // The line number is advanced even when the check refuses the line, and empty lines
            // advance it too (see below), so it matches the number of lines entered.
            int nCode = sender.Check(strLine, ++nLine);
            bool bSend = nCode == SEND_EXIT_OK;
            if (bSend && StopsServer(strLine)) {
                std::string strAnswer;
                // The answer read here replaces eRead, so an end of input, Ctrl-C or a failed read
                // while the question waits leaves the stop command unsent and then ends the
                // session in the checks below.
                eRead = input.ReadLine(STOP_CONFIRMATION, &strAnswer);
                bSend = eRead == LineRead::Line && IsYes(strAnswer);
            }
            if (bSend) {
                nCode = sender.Send(strLine, nLine);
                sender.Release(); // the person may take a while over the next line
            }
            // A stop command the person declined leaves nCode at 0, so it does not count as a
            // failure.
            nStatus = nCode != SEND_EXIT_OK ? nCode : nStatus;
        } else if (eRead == LineRead::Line) {
            ++nLine;
        }
        if (eRead == LineRead::Failed) {
            return InputFailed(output);
        }
        if (eRead != LineRead::Line) {
            // The terminal echoes neither Ctrl-D nor Ctrl-C as a line break; the shell's prompt
            // should start on a line of its own.
            output.Show("\n");
            return nStatus;
        }
    }
}

// The scan runs one past the end so that the last part is judged too. Each '"' flips the quoted
// state, and only a ';' outside quotes ends a part. For example, in `say "a;quit"; Exit now` the
// first part keeps the quoted ';' and is not a stop, while the second part's first word, Exit, is.
// With an unbalanced quote, the rest of the line is one part.
bool StopsServer(const std::string& strLine) {
    size_t nStart = 0;
    bool bQuoted = false;
    for (size_t i = 0; i <= strLine.size(); ++i) {
        if (i < strLine.size() && strLine[i] == '"') {
            bQuoted = !bQuoted;
        } else if (i == strLine.size() || (strLine[i] == ';' && !bQuoted)) {
            if (IsStopCommand(strLine.substr(nStart, i - nStart))) {
                return true;
            }
            nStart = i + 1;
        }
    }
    return false;
}

// An empty answer, as when Enter alone is pressed, is not yes, so declining is the default.
bool IsYes(const std::string& strAnswer) {
    std::string strText = Trimmed(strAnswer);
    return EqualsIgnoringCase(strText, "y") || EqualsIgnoringCase(strText, "yes");
}
