// Loading, frames and shutdown of the stand-in host, and its command line.
#include "tools/host/stand_in_host.h"
#include "plugin/command_protocol.h"

#include "host/interface_factory.h"
#include "tools/host/console_by_position.h"
#include "tools/host/stand_in_console_service.h"
#include "tools/host/stand_in_engine.h"
#include "tools/options/program_options.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

// Accepts the whole text as a decimal number within the bounds, nothing less.
bool ParseNumber(const std::string& strText, long nMinimum, long nMaximum, long* pnValue) {
    // strtol would read an empty text as 0 with its end already at the terminator, so without this
    // check "" would pass as zero.
    if (strText.empty()) {
        return false;
    }
    char* pszEnd = nullptr;
    // strtol sets errno on failure but never clears it, so errno is cleared first to tell an
    // overflow from a stale error.
    errno = 0;
    long nValue = std::strtol(strText.c_str(), &pszEnd, 10);
    // The end must be the terminator, so trailing text fails: "12x" stops at 'x' and is refused. A
    // value past long's range sets ERANGE and is refused, as is any value outside the bounds.
    if (errno != 0 || *pszEnd != '\0' || nValue < nMinimum || nValue > nMaximum) {
        return false;
    }
    *pnValue = nValue;
    return true;
}

std::string Quoted(const char* pszText) {
    return std::string("\"") + pszText + "\"";
}

// A variable's value as a server reads it: the text of the variable it names as its identity.
const char* ValueText(void* pVariable) {
    // Reads the text of the object that pVariable's Identity returns, which may be another object
    // than pVariable itself.
    return CConsoleObjectByPosition(CConsoleObjectByPosition(pVariable).Identity()).Text();
}

// "NAME" = "VALUE", and " - HELP" when asked for and there is any.
std::string DescribeVariable(void* pVariable, bool bWithHelp) {
    CConsoleObjectByPosition variable(pVariable);
    std::string strDescription =
        Quoted(variable.ObjectName()) + " = " + Quoted(ValueText(pVariable));
    const char* pszHelp = variable.ObjectHelp();
    // Help is added only when asked for and not empty; a null help counts as none.
    if (bWithHelp && pszHelp != nullptr && *pszHelp != '\0') {
        strDescription += std::string(" - ") + pszHelp;
    }
    return strDescription;
}

// "1 frame", "2 frames".
std::string Counted(uint64_t nCount, const char* pszNoun) {
    // Any count but 1 takes the plural: 0 gives "0 frames", 1 gives "1 frame".
    return std::to_string(nCount) + " " + pszNoun + (nCount == 1 ? "" : "s");
}

// A value typed in quotes loses them, so it may hold blanks at its ends.
std::string Unquoted(const std::string& strText) {
    // Both ends must be quotes and the text at least two characters long, so a lone '"' stays as
    // typed. The text "\" a \"" gives " a ", blanks kept.
    if (strText.size() >= 2 && strText.front() == '"' && strText.back() == '"') {
        return strText.substr(1, strText.size() - 2);
    }
    return strText;
}

} // namespace

const char* HostUsage() {
    return "Usage: tavrel-host [OPTIONS] [--] [MODULE]\n"
           "Loads a server plug-in module as a game server does and runs server frames.\n"
           "MODULE defaults to the module beside this program. Options and MODULE may come in\n"
           "any order; -- ends the options.\n"
           "\n"
           "  --tickrate N  run N frames per second (default 66)\n"
           "  --frames N    quit after N frames\n"
           "  -h, --help    show this help and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "Type console commands on standard input; 'help' lists them, 'quit' ends the host.\n"
           "Exit codes: 0 success, 64 bad usage, 66 module missing or unloadable, 69 module\n"
           "serves no plug-in, 70 the plug-in refused to load.\n";
}

bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions* pOptions,
                      std::string* pError) {
    // The lambdas write into *pOptions as each option is read, so on a later usage error the
    // earlier options may already be set.
    const std::vector<ProgramOption> table = {
        {"--tickrate", "a whole number from 1 to 1000",
         [pOptions](const std::string& strValue) {
             long nValue = 0;
             // A value that is not a number or is out of range fails here, and the reader then
             // reports "--tickrate wants a whole number from 1 to 1000, not '...'".
             if (!ParseNumber(strValue, 1, 1000, &nValue)) {
                 return false;
             }
             pOptions->m_nTickRate = static_cast<int>(nValue);
             return true;
         }},
        {"--frames", "a whole number of at least 0",
         [pOptions](const std::string& strValue) {
             // Parses straight into the long field. A value of 0 is allowed and means no frame
             // runs.
             return ParseNumber(strValue, 0, 1000000000L, &pOptions->m_nFrameLimit);
         }},
    };
    // MixWithOptions lets MODULE come before, between or after the options.
    ProgramCommandLine commandLine =
        ReadProgramCommandLine(arguments, table, OperandRule::MixWithOptions);
    switch (commandLine.m_eAction) {
    case ProgramAction::UsageError:
        *pError = commandLine.m_strError;
        return false;
    // Help and version count as success, and the operands are not checked for them.
    case ProgramAction::ShowHelp:
        pOptions->m_bShowHelp = true;
        return true;
    case ProgramAction::ShowVersion:
        pOptions->m_bShowVersion = true;
        return true;
    case ProgramAction::Run:
        break;
    }
    // Two operands such as "a b" fail with "one module at a time, not also 'b'".
    if (commandLine.m_Operands.size() > 1) {
        *pError = "one module at a time, not also '" + commandLine.m_Operands[1] + "'";
        return false;
    }
    // With no operand the path keeps its previous value, empty by default.
    if (!commandLine.m_Operands.empty()) {
        pOptions->m_strModulePath = commandLine.m_Operands[0];
    }
    return true;
}

void CTypedLines::Push(std::string strLine) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back(std::move(strLine));
}

std::vector<std::string> CTypedLines::TakeAll() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> lines;
    // Swapping under the lock hands back the whole batch and leaves an empty list. The host then
    // runs the lines without holding the mutex, and lines pushed meanwhile wait for the next call.
    lines.swap(m_Lines);
    return lines;
}

// m_StartTime is set by calling m_Now. This works only because m_Now is declared before it and so
// is constructed first; swapping those two members would call an empty function.
CStandInHost::CStandInHost(std::ostream& output, std::ostream& errors,
                           std::function<Clock::time_point()> now)
    : m_Console(output), m_Errors(errors), m_pTypedLines(std::make_shared<CTypedLines>()),
      m_Now(std::move(now)), m_StartTime(m_Now()) {
    m_Console.AddCommand(
        "status", "show the frames run, the commands relayed and the time up",
        [this](CServerConsole& console, const std::string&) {
            // duration_cast to seconds truncates, so 1.9 s up shows as "1 second up".
            auto nSecondsUp =
                std::chrono::duration_cast<std::chrono::seconds>(m_Now() - m_StartTime).count();
            console.Print(Counted(m_nFramesRun, "frame") + " run, " +
                          Counted(m_nCommandsRelayed, "command") + " relayed, " +
                          Counted(static_cast<uint64_t>(nSecondsUp), "second") + " up");
        });
    m_Console.AddCommand("plugin_print", "describe the loaded plug-in",
                         [this](CServerConsole& console, const std::string&) {
                             // With no module loaded, this command prints nothing.
                             if (m_hModule != nullptr) {
                                 console.Print(m_Plugin.GetDescription());
                             }
                         });
    m_Console.AddCommand("cvarlist", "list the console variables with their values and help",
                         [](CServerConsole& console, const std::string&) {
                             size_t nVariables = 0;
                             for (void* pObject : RegisteredConsoleObjects()) {
                                 // Console commands the plug-in registered are left out of both
                                 // the listing and the count.
                                 if (!CConsoleObjectByPosition(pObject).ActsAsCommand()) {
                                     console.Print(DescribeVariable(pObject, true));
                                     ++nVariables;
                                 }
                             }
                             console.Print(std::to_string(nVariables) + " console variables");
                         });
    // NAME prints the variable's value; NAME VALUE sets it through its facet, as a server does.
    m_Console.SetNameHandler(
        [](CServerConsole& console, const std::string& strName, const std::string& strArguments) {
            void* pVariable = FindConsoleVariable(strName.c_str());
            if (pVariable == nullptr) {
                // Returning false lets the console treat the name as not handled here.
                return false;
            }
            // A name with no arguments is a query. Anything after the name is the new value, with
            // one pair of surrounding quotes removed.
            if (strArguments.empty()) {
                console.Print(DescribeVariable(pVariable, false));
            } else {
                // The value is set through the object's facet rather than written directly. Any
                // change reported through the service's change callbacks then reaches
                // ReceiveVariableChange and is printed.
                CConVarFacetByPosition(CConsoleObjectByPosition(pVariable).Facet())
                    .SetFromText(Unquoted(strArguments).c_str());
            }
            return true;
        });
}

CStandInHost::~CStandInHost() {
    // Unload returns at once when nothing is loaded, so destroying a host that never loaded
    // anything does nothing more.
    Unload();
}

HostExitCode CStandInHost::Load(const std::string& strModulePath) {
    std::string strError;
    ModuleLibraryHandle hModule = LoadModuleLibrary(strModulePath.c_str(), &strError);
    // A missing or unloadable file maps to exit code 66, with the loader's own reason.
    if (hModule == nullptr) {
        m_Errors << "tavrel-host: cannot load module " << strModulePath << ": " << strError
                 << std::endl;
        return HOST_EXIT_NO_MODULE;
    }
    auto pfnCreateInterface =
        reinterpret_cast<InterfaceFactory>(FindModuleSymbol(hModule, "CreateInterface"));
    // Every failure after the module opened unloads it again before returning, so a failed Load
    // leaves nothing loaded.
    if (pfnCreateInterface == nullptr) {
        m_Errors << "tavrel-host: " << strModulePath << " exports no CreateInterface" << std::endl;
        UnloadModuleLibrary(hModule);
        return HOST_EXIT_NO_PLUGIN;
    }
    // Starting at failed means a factory that returns an object but never writes the status is
    // still refused.
    int nStatus = INTERFACE_STATUS_FAILED;
    void* pPlugin = pfnCreateInterface("ISERVERPLUGINCALLBACKS002", &nStatus);
    if (pPlugin == nullptr || nStatus != INTERFACE_STATUS_OK) {
        m_Errors << "tavrel-host: " << strModulePath << " serves no ISERVERPLUGINCALLBACKS002"
                 << std::endl;
        UnloadModuleLibrary(hModule);
        return HOST_EXIT_NO_PLUGIN;
    }

    CPluginByPosition plugin(pPlugin);
    // The sink and listener are set before LoadPlugin, because the plug-in may issue commands or
    // change variables while it loads.
    SetServerCommandSink(&CStandInHost::ReceiveServerCommand, this);
    SetConsoleChangeListener(&CStandInHost::ReceiveVariableChange, this);
    if (!plugin.LoadPlugin(&StandInEngineFactory, &StandInGameServerFactory)) {
        // A server does not unload a plug-in that failed to load; it only lets go of the module.
        SetServerCommandSink(nullptr, nullptr);
        SetConsoleChangeListener(nullptr, nullptr);
        ResetStandInConsoleService();
        UnloadModuleLibrary(hModule);
        m_Errors << "tavrel-host: the plug-in refused to load; is another process holding the "
                    "command pipe " COMMAND_PIPE_NAME "?"
                 << std::endl;
        return HOST_EXIT_LOAD_FAILED;
    }
    // The handle and plug-in are kept only after a successful load. A non-null m_hModule is what
    // RunFrame, plugin_print and Unload test.
    m_hModule = hModule;
    m_Plugin = plugin;
    m_Console.Print("tavrel-host: loaded " + strModulePath + ": " + m_Plugin.GetDescription());
    return HOST_EXIT_OK;
}

void CStandInHost::RunFrame() {
    // Each typed line gets its own line break, so the console sees it as a separate command.
    for (const std::string& strLine : m_pTypedLines->TakeAll()) {
        m_Console.AddText((strLine + '\n').c_str());
    }
    // Runs the typed lines together with any server commands that ReceiveServerCommand queued
    // since the last frame.
    m_Console.Execute();
    // The plug-in's frame is skipped once a command asked to quit, but the frame is still counted
    // below.
    if (m_hModule != nullptr && !m_Console.QuitRequested()) {
        m_Plugin.OnGameFrame(true);
    }
    // Counted even without a module, so status reports frames run by the console alone.
    ++m_nFramesRun;
}

void CStandInHost::Run(int nTickRate, long nFrameLimit, const std::atomic<bool>& bStopRequested) {
    using Clock = std::chrono::steady_clock;
    // The period is 1/nTickRate seconds, about 15.15 ms at the default 66. nTickRate must not be
    // 0; ParseHostOptions keeps it within 1 to 1000.
    const Clock::duration period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / nTickRate));
    Clock::time_point nextFrame = Clock::now();
    // A negative limit never ends the loop, and a limit of 0 runs no frame.
    for (long nFrame = 0; nFrameLimit < 0 || nFrame < nFrameLimit; ++nFrame) {
        // Checked before each frame, so a stop request lets the current frame finish and prevents
        // the next one.
        if (bStopRequested.load()) {
            break;
        }
        RunFrame();
        if (m_Console.QuitRequested()) {
            break;
        }
        // nextFrame advances from the previous deadline, not from now, so sleep overshoot does not
        // pile up: deadlines stay at start plus n periods.
        nextFrame += period;
        Clock::time_point now = Clock::now();
        if (nextFrame < now) {
            // Behind schedule: carry on from now rather than run a burst of frames to catch up.
            nextFrame = now;
        } else {
            std::this_thread::sleep_until(nextFrame);
        }
    }
}

void CStandInHost::Unload() {
    if (m_hModule == nullptr) {
        return;
    }
    // The plug-in unloads while the sink and listener are still set, so commands and changes it
    // issues on the way out are still handled.
    m_Plugin.UnloadPlugin();
    SetServerCommandSink(nullptr, nullptr);
    SetConsoleChangeListener(nullptr, nullptr);
    // Whatever the plug-in left registered goes with its module.
    ResetStandInConsoleService();
    // The library goes last, once no hook the host set can call into it.
    UnloadModuleLibrary(m_hModule);
    m_hModule = nullptr;
    // The wrapper is reset as well, and a second Unload returns early at the m_hModule check.
    m_Plugin = CPluginByPosition(nullptr);
}

void CStandInHost::ReceiveVariableChange(void* pVariable, const char* pszPreviousText,
                                         float /*flPreviousValue*/, void* pContext) {
    // pContext is the host that Load passed to SetConsoleChangeListener. The previous float is
    // ignored because the previous text is printed instead.
    static_cast<CStandInHost*>(pContext)->m_Console.Print(
        Quoted(CConsoleObjectByPosition(pVariable).ObjectName()) + " changed from " +
        Quoted(pszPreviousText) + " to " + Quoted(ValueText(pVariable)));
}

void CStandInHost::ReceiveServerCommand(const char* pszText, void* pContext) {
    // The engine queues the text; it runs with the console's next frame, as typed commands do.
    auto* pHost = static_cast<CStandInHost*>(pContext);
    // Counted when queued, so status includes relayed commands that have not run yet.
    ++pHost->m_nCommandsRelayed;
    // No line break is added here, so the text is queued exactly as the plug-in wrote it and runs
    // at the next Execute.
    pHost->m_Console.AddText(pszText);
}
