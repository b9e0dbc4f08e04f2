// tavrel-send: sends console commands into a running server's command pipe.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tools/line_editor.h"
#include "platform/tools/standard_input.h"
#include "tools/options/program_options.h"
#include "tools/send/console_input.h"
#include "tools/send/line_input.h"
#include "tools/send/line_modes.h"
#include "tools/send/message_batch.h"
#include "tools/send/send_options.h"
#include "tools/send/send_session.h"

// main returns ReportUsageError's value as its own exit status, and a bad pipe name maps to
// SEND_EXIT_USAGE, so both codes must agree.
static_assert(SEND_EXIT_USAGE == PROGRAM_EXIT_USAGE, "one exit code for a bad command line");

namespace {

// One line on standard error, after the program's name.
void PrintNotice(const std::string& strNotice) {
    std::fprintf(stderr, "tavrel-send: %s\n", strNotice.c_str());
    // PrintNotice also serves as the --verbose sink during connection waits, and the flush makes
    // each notice appear at once.
    std::fflush(stderr);
}

int Fail(int nExitCode, const std::string& strWhy) {
    PrintNotice(strWhy);
    return nExitCode;
}

// Input is read to its end in chunks of 4096 bytes. Bytes are appended with their count, so NUL
// bytes are kept for the batch check to refuse. The result is false only when the stream reports
// an error, and the caller then sends nothing.
bool ReadStandardInput(std::string* pstrInput) {
    char buffer[4096];
    size_t nRead;
    while ((nRead = std::fread(buffer, 1, sizeof(buffer), stdin)) > 0) {
        pstrInput->append(buffer, nRead);
    }
    return std::ferror(stdin) == 0;
}

// The interactive mode, with the line editor where the terminal has one.
int RunConsole(const SendOptions& options, ILineInput& plainInput,
               const LineModeSettings& settings) {
    CatchInterrupts(); // Ctrl-C leaves the session at its next wait, never mid-line
    ILineModeOutput& output = SystemLineModeOutput();
    LineEditorSettings editorSettings;
    editorSettings.m_bKeepHistory = options.m_bKeepHistory;
    // The lambda holds output by reference, and SystemLineModeOutput returns a function-local
    // static, so the reference outlives the editor.
    editorSettings.m_Report = [&output](const std::string& strLine) { output.Complain(strLine); };
    LineEditor* pEditor = OpenLineEditor(editorSettings);
    if (pEditor == nullptr) {
        // With no line editor, prompted plain lines are read from the same CLineReader that the
        // caller built over standard input.
        CPromptedLineInput input(plainInput, output);
        return RunInteractiveMode(SystemSendSystem(), input, output, settings, EndOfInputKeys());
    }
    // The editor is closed when input is destroyed, which happens after RunInteractiveMode
    // returns.
    CEditedLineInput input(pEditor);
    return RunInteractiveMode(SystemSendSystem(), input, output, settings, EndOfInputKeys());
}

} // namespace

int main(int nArgs, char** ppszArgs) {
    // The program's name is skipped. With nArgs of 0 both ends are ppszArgs, and the vector is
    // empty.
    std::vector<std::string> arguments(ppszArgs + (nArgs > 0 ? 1 : 0), ppszArgs + nArgs);
    SendOptions options = ParseSendOptions(arguments, std::getenv(SEND_PIPE_ENVIRONMENT));
    switch (options.m_eAction) {
    case SendAction::ShowHelp:
        std::fputs(SendUsageText(), stdout);
        return SEND_EXIT_OK;
    case SendAction::ShowVersion:
        std::puts("tavrel-send " TAVREL_SEND_VERSION);
        return SEND_EXIT_OK;
    case SendAction::UsageError:
        return ReportUsageError("tavrel-send", options.m_strError);
    case SendAction::Send:
        break;
    }

    // The sink stays empty without --verbose, and the connection code tests it before each notice.
    SendNoticeSink notify = options.m_bVerbose ? SendNoticeSink(PrintNotice) : SendNoticeSink();
    SendMode eMode = ChooseSendMode(options, StandardInputIsTerminal());
    if (eMode == SendMode::Stream || eMode == SendMode::Interactive) {
        // Both line modes read through this one CLineReader. Only the plain console input uses it
        // once a line editor opens.
        CLineReader input(SystemStandardInput());
        LineModeSettings settings{options.m_strPipeName, options.m_dblTimeoutSeconds, notify};
        if (eMode == SendMode::Stream) {
            return RunStreamMode(SystemSendSystem(), input, SystemLineModeOutput(), settings);
        }
        return RunConsole(options, input, settings);
    }

    MessageBatch batch;
    // Standard input is read to its end before anything is checked, so no line of a batch is sent
    // before the last one arrives.
    if (eMode == SendMode::InputBatch) {
        std::string strInput;
        if (!ReadStandardInput(&strInput)) {
            return Fail(SEND_EXIT_IO, "cannot read standard input; nothing sent");
        }
        batch = BatchFromInput(strInput);
    } else {
        batch = BatchFromCommands(options.m_Commands);
    }
    // The whole batch is vetted before connecting, so a bad message never leaves half a batch run.
    std::string strProblem = FindBadMessage(batch);
    if (!strProblem.empty()) {
        return Fail(SEND_EXIT_BAD_MESSAGE, strProblem + "; nothing sent");
    }
    // An empty batch ends with status 0 and no connection at all.
    if (batch.m_Messages.empty()) {
        return SEND_EXIT_OK;
    }

    SendReport report = RunSendSession(SystemSendSystem(), options.m_strPipeName, batch.m_Messages,
                                       options.m_dblTimeoutSeconds, notify);
    if (report.m_eOutcome == SendOutcome::AllSent) {
        return SEND_EXIT_OK;
    }
    return Fail(ExitCodeForOutcome(report.m_eOutcome),
                DescribeSendFailure(report, options.m_strPipeName, batch.m_Messages.size(),
                                    options.m_dblTimeoutSeconds));
}
