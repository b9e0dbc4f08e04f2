// The command-line rules shared by tavrel-host and tavrel-send.
#include "tools/options/program_options.h"

#include <cstdio>
#include <utility>

namespace {

// Builds a result with no operands, used for help, version and errors, where the operands read so
// far no longer matter.
ProgramCommandLine Finish(ProgramAction eAction, std::string strError = std::string()) {
    ProgramCommandLine commandLine;
    commandLine.m_eAction = eAction;
    commandLine.m_strError = std::move(strError);
    return commandLine;
}

ProgramCommandLine UsageError(std::string strReason) {
    return Finish(ProgramAction::UsageError, std::move(strReason));
}

// Matches exactly and with regard to case, against the part before any '='. The first entry with
// that name wins.
const ProgramOption* FindOption(const std::vector<ProgramOption>& options,
                                const std::string& strName) {
    for (const ProgramOption& option : options) {
        if (strName == option.m_pszName) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

ProgramCommandLine ReadProgramCommandLine(const std::vector<std::string>& arguments,
                                          const std::vector<ProgramOption>& options,
                                          OperandRule eOperands) {
    ProgramCommandLine commandLine;
    bool bOptionsEnded = false;
    for (size_t nIndex = 0; nIndex < arguments.size(); ++nIndex) {
        const std::string& strArgument = arguments[nIndex];
        // Arguments without a leading dash, and "-" alone, are operands. With EndOptions the first
        // operand turns bOptionsEnded on, so in "a --frames" the "--frames" is an operand too.
        if (bOptionsEnded || strArgument.size() < 2 || strArgument[0] != '-') {
            commandLine.m_Operands.push_back(strArgument);
            bOptionsEnded = bOptionsEnded || eOperands == OperandRule::EndOptions;
            continue;
        }
        // "--" itself is consumed and never becomes an operand.
        if (strArgument == "--") {
            bOptionsEnded = true;
            continue;
        }
        size_t nEquals = strArgument.find('=');
        bool bHasValue = nEquals != std::string::npos;
        // With no '=', nEquals is npos and substr takes the whole argument. "--frames=5" gives the
        // name "--frames" and the value "5"; "--frames=" gives an empty value.
        std::string strName = strArgument.substr(0, nEquals);
        const ProgramOption* pOption = FindOption(options, strName);
        bool bBuiltIn = strName == "-h" || strName == "--help" || strName == "--version";
        if (pOption == nullptr && !bBuiltIn) {
            return UsageError("unknown option '" + strArgument + "'");
        }
        // bBuiltIn is tested first, so pOption, which is null for a built-in missing from the
        // table, is never read for one.
        bool bTakesValue = !bBuiltIn && pOption->m_pszValueWanted != nullptr;
        if (bHasValue && !bTakesValue) {
            return UsageError("option '" + strName + "' takes no value, not '" + strArgument + "'");
        }
        // A built-in stops the reading at once, so "--help --bogus" shows help rather than an
        // error. "--help=x" was already refused above.
        if (bBuiltIn) {
            return Finish(strName == "--version" ? ProgramAction::ShowVersion
                                                 : ProgramAction::ShowHelp);
        }
        std::string strValue;
        if (bHasValue) {
            strValue = strArgument.substr(nEquals + 1);
        } else if (bTakesValue) {
            if (nIndex + 1 == arguments.size()) {
                return UsageError("option '" + strName + "' needs a value");
            }
            // The next argument is taken whatever it holds, even one that starts with '-'.
            strValue = arguments[++nIndex];
        }
        // An option that takes no value gets "" here.
        if (!pOption->m_Apply(strValue)) {
            return UsageError(bTakesValue ? strName + " wants " + pOption->m_pszValueWanted +
                                                ", not '" + strValue + "'"
                                          : "option '" + strName + "' cannot be used here");
        }
    }
    return commandLine;
}

std::string UsageErrorLine(const char* pszProgram, const std::string& strReason) {
    return std::string(pszProgram) + ": " + strReason + " (see --help)";
}

int ReportUsageError(const char* pszProgram, const std::string& strReason) {
    std::fprintf(stderr, "%s\n", UsageErrorLine(pszProgram, strReason).c_str());
    std::fflush(stderr);
    return PROGRAM_EXIT_USAGE;
}
