// Option parsing for tavrel-send.
#include "tools/send/send_options.h"

#include <cstdlib>
#include <utility>

#include "plugin/command_protocol.h"
#include "tools/options/program_options.h"

namespace {

// Accepts plain decimal seconds only ("2", "0.5", ".25"): strtod alone would also take signs,
// blanks, hexadecimal, "inf" and "nan".
bool ParseTimeout(const std::string& strText, double* pflSeconds) {
    // "0.5" gives 1 digit, 1 point and 0.5. "." has no digit, "1.2.3" has two points, and "-1", "
    // 2", "1e3" or "inf" fail on a byte other than a digit or a point. An empty text fails for
    // lack of digits.
    int nDigits = 0;
    int nPoints = 0;
    for (char c : strText) {
        if (c >= '0' && c <= '9') {
            ++nDigits;
        } else if (c == '.') {
            ++nPoints;
        } else {
            return false;
        }
    }
    if (nDigits == 0 || nPoints > 1) {
        return false;
    }
    // After the checks above, strtod reads the whole text, so no end pointer is needed.
    double dblSeconds = std::strtod(strText.c_str(), nullptr);
    // The bound is inclusive: 86400 is accepted and 86400.5 is not. 0 is allowed and means a
    // single attempt.
    if (dblSeconds > MAX_SEND_TIMEOUT_SECONDS) {
        return false;
    }
    *pflSeconds = dblSeconds;
    return true;
}

// Every field other than the action and the error keeps its default.
SendOptions UsageError(std::string strError) {
    SendOptions options;
    options.m_eAction = SendAction::UsageError;
    options.m_strError = std::move(strError);
    return options;
}

} // namespace

SendOptions ParseSendOptions(const std::vector<std::string>& arguments,
                             const char* pszEnvironmentPipe) {
    SendOptions options;
    // --pipe is gathered apart from m_strPipeName so that its precedence over the environment is
    // settled after parsing. An empty value fails its handler.
    std::string strPipeOption;
    // Builds a handler that ignores its value text and stores a fixed bValue, so --no-history
    // clears m_bKeepHistory while the other two flags set theirs.
    auto setFlag = [](bool* pbFlag, bool bValue) {
        return [pbFlag, bValue](const std::string&) {
            *pbFlag = bValue;
            return true;
        };
    };
    const std::vector<ProgramOption> table = {
        {"--pipe", "a non-empty name",
         [&strPipeOption](const std::string& strValue) {
             strPipeOption = strValue;
             return !strValue.empty();
         }},
        {"--timeout", "seconds from 0 to 86400, such as 2 or 0.5",
         [&options](const std::string& strValue) {
             return ParseTimeout(strValue, &options.m_dblTimeoutSeconds);
         }},
        {"--stream", nullptr, setFlag(&options.m_bStream, true)},
        {"--verbose", nullptr, setFlag(&options.m_bVerbose, true)},
        {"--no-history", nullptr, setFlag(&options.m_bKeepHistory, false)},
    };
    // EndOptions makes the first operand end the options, so a command such as "-x" after it is
    // not taken for an option.
    ProgramCommandLine commandLine =
        ReadProgramCommandLine(arguments, table, OperandRule::EndOptions);
    switch (commandLine.m_eAction) {
    case ProgramAction::UsageError:
        return UsageError(commandLine.m_strError);
    case ProgramAction::ShowHelp:
        options.m_eAction = SendAction::ShowHelp;
        return options;
    case ProgramAction::ShowVersion:
        options.m_eAction = SendAction::ShowVersion;
        return options;
    case ProgramAction::Run:
        break;
    }

    options.m_Commands = std::move(commandLine.m_Operands);
    // No operands means the messages come from standard input.
    options.m_bFromStandardInput = options.m_Commands.empty();
    // --stream only reads standard input, so giving it COMMANDs as well is a usage error rather
    // than one of the two being ignored.
    if (options.m_bStream && !options.m_bFromStandardInput) {
        return UsageError("--stream sends standard input and takes no COMMAND");
    }
    if (!strPipeOption.empty()) {
        options.m_strPipeName = strPipeOption;
    } else if (pszEnvironmentPipe != nullptr && pszEnvironmentPipe[0] != '\0') {
        options.m_strPipeName = pszEnvironmentPipe;
    } else {
        options.m_strPipeName = DefaultSendPipeName();
    }
    return options;
}

// COMMANDs decide first and --stream second, so `tavrel-send --stream` at a terminal streams with
// no prompt, and only a plain run at a terminal gets the console.
SendMode ChooseSendMode(const SendOptions& options, bool bInputIsTerminal) {
    if (!options.m_bFromStandardInput) {
        return SendMode::Commands;
    }
    if (options.m_bStream) {
        return SendMode::Stream;
    }
    return bInputIsTerminal ? SendMode::Interactive : SendMode::InputBatch;
}

const char* DefaultSendPipeName() {
    return COMMAND_PIPE_NAME;
}

// The text is assembled by string-literal concatenation with SEND_PIPE_ENVIRONMENT and
// COMMAND_PIPE_NAME. Its limits and exit codes, such as 86400 and the listed statuses, are
// enforced elsewhere and must be kept in step with that code.
const char* SendUsageText() {
    return "Usage: tavrel-send [OPTIONS] [--] [COMMAND...]\n"
           "Sends console commands to a running server through its command pipe.\n"
           "\n"
           "Each COMMAND is sent as one message. Without COMMANDs, each line of standard\n"
           "input is one message (a trailing carriage return is dropped, empty lines are\n"
           "skipped). A message holds at most 1022 bytes and no NUL byte; if any message\n"
           "breaks that rule, nothing is sent. Options end at the first COMMAND or at --.\n"
           "\n"
           "Standard input is read to its end before anything is sent, except:\n"
           "  at a terminal, without COMMANDs: an interactive console. Each line is sent\n"
           "    when you enter it, over its own connection; a bad line or an absent or busy\n"
           "    server is reported and the session goes on. quit and exit stop the server,\n"
           "    so they are sent only after you answer y to \"stop the server? [y/N]\".\n"
           "    The end of input (Ctrl-D; Ctrl-Z then Enter on Windows) or Ctrl-C leaves.\n"
           "  with --stream: each line is sent as soon as it arrives. Lines that arrive\n"
           "    together share one connection, released when no line is waiting. A bad or\n"
           "    failed line is reported and skipped; a line whose write fails is sent once\n"
           "    more over a new connection.\n"
           "In both, the exit status is 0 when every line was sent, else that of the last\n"
           "line that failed.\n"
           "\n"
           "At the console a line can be edited before Enter sends it, and earlier lines\n"
           "recalled. On Linux: Left, Right, Home and End (or Ctrl-A, Ctrl-E) move;\n"
           "Backspace and Delete delete; Ctrl-U deletes to the start of the line, Ctrl-W\n"
           "the word before the cursor; Up and Down go through earlier lines, Ctrl-R\n"
           "searches them. The last 1000 lines are kept for later sessions in\n"
           "$XDG_STATE_HOME/tavrel/history, or ~/.local/state/tavrel/history when that\n"
           "is unset. A Windows console edits the line itself and recalls the lines of\n"
           "the session: Up and Down, F7 lists them, F8 searches them.\n"
           "\n"
           "Options:\n"
           "  --pipe NAME    pipe to send to (default: $" SEND_PIPE_ENVIRONMENT
           ", else " COMMAND_PIPE_NAME ")\n"
           "  --timeout S    seconds to wait for the server to appear or make room\n"
           "                 (default 5, fractions allowed, 0 = one attempt); in the\n"
           "                 line modes, for each line\n"
           "  --stream       send each line of standard input as it arrives\n"
           "  --verbose      say on standard error when waiting for the server to appear\n"
           "                 or make room, and when connected\n"
           "  --no-history   at the console, neither read nor write the history file\n"
           "                 (Windows keeps none)\n"
           "  -h, --help     show this text\n"
           "  --version      show the version\n"
           "\n"
           "Exit status: 0 all sent, 64 usage error, 65 bad message, 69 no server,\n"
           "71 system error, 74 connection broken or input unreadable, 75 server busy\n"
           "until the timeout, 77 server runs as another user.\n";
}
