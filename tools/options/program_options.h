// Reading a tool's command line, the same way for every program of ours. Each program gives the
// table of its own options and what their values mean; the rules are here:
//
// - Arguments are read in order. "-h" or "--help" asks for the usage text, "--version" for the
//   version; reading stops there, so whatever follows is neither used nor checked.
// - "--" ends the options: every later argument is an operand, even one that starts with '-'.
// - Any other argument that starts with '-' and is more than "-" names an option; "-" alone is an
//   operand (by custom, standard input or output).
// - An option that takes a value takes it as "--name=value" or as the next argument, whatever
//   that holds: "--pipe --help" names the pipe "--help". One that takes none refuses
//   "--name=value".
// - Operands either end the options (the client's commands may start with '-') or mix with them
//   in any order, as the program says.
// - A usage error is one line on standard error, "PROGRAM: REASON (see --help)", and exit code 64.
#pragma once

#include <functional>
#include <string>
#include <vector>

constexpr int PROGRAM_EXIT_USAGE = 64;

struct ProgramOption {
    const char* m_pszName; // with its dashes: "--timeout"
    // What the value must be, for the usage error that refuses one ("a whole number from 1 to
    // 1000"); null for an option that takes no value.
    const char* m_pszValueWanted;
    // Takes the option's value ("" for an option without one); false refuses it.
    std::function<bool(const std::string& strValue)> m_Apply;
};

enum class OperandRule {
    EndOptions,     // the first operand ends the options
    MixWithOptions, // options and operands in any order
};

enum class ProgramAction {
    Run,         // the program does its work
    ShowHelp,    // the usage text goes to standard output
    ShowVersion, // the version goes to standard output
    UsageError,  // m_strError says what was wrong
};

struct ProgramCommandLine {
    ProgramAction m_eAction = ProgramAction::Run;
    std::vector<std::string> m_Operands;
    std::string m_strError; // the reason alone, without the program's name
};

// Reads the arguments after the program's name, applying each option as it comes. A refused or
// unknown option ends the reading, so options before it may have been applied.
ProgramCommandLine ReadProgramCommandLine(const std::vector<std::string>& arguments,
                                          const std::vector<ProgramOption>& options,
                                          OperandRule eOperands);

// "PROGRAM: REASON (see --help)", without a line break.
std::string UsageErrorLine(const char* pszProgram, const std::string& strReason);

// Writes UsageErrorLine to standard error and returns PROGRAM_EXIT_USAGE, for main to return.
int ReportUsageError(const char* pszProgram, const std::string& strReason);
