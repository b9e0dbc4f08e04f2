// The stand-in host's own parts, without a module: its console, its command line and the
// engine-server and console-variable service tables it hands to plug-ins.
#include "platform/module/linkage.h"
#include "tools/host/server_console.h"
#include "tools/host/stand_in_console_service.h"
#include "tools/host/stand_in_engine.h"
#include "tools/host/stand_in_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits on '\n' with getline. "a\nb\n" gives {"a","b"} with no empty last entry, and a last line
// without a break still counts.
std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> lines;
    std::istringstream stream(strText);
    for (std::string strLine; std::getline(stream, strLine);) {
        lines.push_back(strLine);
    }
    return lines;
}

// One console run: its input text, the lines it must print, and whether it must ask to quit.
struct ConsoleCase {
    const char* m_pszLabel;
    const char* m_pszText;
    std::vector<std::string> m_Output;
    bool m_bQuits;
};

void PrintTo(const ConsoleCase& console, std::ostream* pStream) {
    *pStream << console.m_pszLabel;
}

class ConsoleText : public testing::TestWithParam<ConsoleCase> {};

// Every line is printed as "] " plus the line before its output, as each case's expected lines
// show.
TEST_P(ConsoleText, RunsEachLineAfterEchoingIt) {
    std::ostringstream output;
    // The console writes only to the stream it is given, so the test reads everything from output.
    CServerConsole console(output);
    console.AddText(GetParam().m_pszText);
    console.Execute();
    EXPECT_EQ(Lines(output.str()), GetParam().m_Output);
    EXPECT_EQ(console.QuitRequested(), GetParam().m_bQuits);
}

// BlankLinesSkipped shows that whitespace-only lines print nothing, that leading and trailing
// whitespace is dropped from the echo while inner spaces stay, and that echo's arguments start
// after the spaces. QuitStopsTheRest shows that quit is echoed but nothing after it runs.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleText,
    testing::Values(
        ConsoleCase{"Echo", "echo hello world\n", {"] echo hello world", "hello world"}, false},
        ConsoleCase{"SeveralLines", "echo a\necho b\n", {"] echo a", "a", "] echo b", "b"}, false},
        ConsoleCase{"BlankLinesSkipped",
                    "\n  \n\techo  spaced out \n",
                    {"] echo  spaced out", "spaced out"},
                    false},
        ConsoleCase{"CarriageReturn", "echo x\r\n", {"] echo x", "x"}, false},
        ConsoleCase{"NoFinalLineBreak", "echo tail", {"] echo tail", "tail"}, false},
        ConsoleCase{"EmptyEcho", "echo\n", {"] echo", ""}, false},
        ConsoleCase{"NamesIgnoreCase", "ECHO loud\n", {"] ECHO loud", "loud"}, false},
        ConsoleCase{"Unknown",
                    "changelevel\nsv_cheats 1\n",
                    {"] changelevel", "Unknown command \"changelevel\"", "] sv_cheats 1",
                     "Unknown command \"sv_cheats\""},
                    false},
        ConsoleCase{"QuitStopsTheRest", "quit\necho after\n", {"] quit"}, true},
        ConsoleCase{"Exit", "echo before\nexit\n", {"] echo before", "before", "] exit"}, true}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.m_pszLabel; });

// Text that a command adds during Execute does not run in the same Execute; the first run prints
// only "] later".
TEST(ServerConsole, TextQueuedByACommandWaitsForTheNextExecute) {
    std::ostringstream output;
    CServerConsole console(output);
    console.AddCommand("later", "queue an echo", [](CServerConsole& self, const std::string&) {
        self.AddText("echo queued\n");
    });
    console.AddText("later\n");
    console.Execute();
    EXPECT_EQ(Lines(output.str()), (std::vector<std::string>{"] later"}));
    // The second Execute runs the queued text, so its echo and output follow the earlier line.
    console.Execute();
    EXPECT_EQ(Lines(output.str()),
              (std::vector<std::string>{"] later", "] echo queued", "queued"}));
}

// echo is a command, so the handler is not asked about it. The handler gets the arguments with
// leading spaces dropped ("known  a b" gives "known|a b"), and a false return gives the Unknown
// command line.
TEST(ServerConsole, NamesThatAreNoCommandGoToTheNameHandlerAfterTheCommands) {
    std::ostringstream output;
    CServerConsole console(output);
    std::vector<std::string> asked;
    console.SetNameHandler([&asked](CServerConsole& self, const std::string& strName,
                                    const std::string& strArguments) {
        asked.push_back(strName + "|" + strArguments);
        if (strName != "known") {
            return false;
        }
        self.Print("handled");
        return true;
    });
    console.AddText("echo command\nknown  a b\nunknown\n");
    console.Execute();
    EXPECT_EQ(asked, (std::vector<std::string>{"known|a b", "unknown|"}));
    EXPECT_EQ(Lines(output.str()),
              (std::vector<std::string>{"] echo command", "command", "] known  a b", "handled",
                                        "] unknown", "Unknown command \"unknown\""}));
}

// Names ignore case, so "PING" replaces "ping". Help lists the later name and description.
TEST(ServerConsole, HelpListsAddedCommandsAndLaterOnesReplaceEarlier) {
    std::ostringstream output;
    CServerConsole console(output);
    console.AddCommand("ping", "first",
                       [](CServerConsole& self, const std::string&) { self.Print("first"); });
    console.AddCommand("PING", "answer pong", [](CServerConsole& self, const std::string& strRest) {
        self.Print("pong " + strRest);
    });
    console.AddText("ping  me\nhelp\n");
    console.Execute();
    std::vector<std::string> lines = Lines(output.str());
    ASSERT_GE(lines.size(), 2u);
    // lines[0] is the echo "] ping  me", and lines[1] is the replacement's output with its
    // arguments after the spaces.
    EXPECT_EQ(lines[1], "pong me");
    // Each prefix must start exactly one line, so the built-in commands are all listed and the
    // replaced command is not listed twice.
    for (const char* pszListed :
         {"  quit - ", "  exit - ", "  echo - ", "  help - ", "  PING - answer pong"}) {
        EXPECT_EQ(std::count_if(
                      lines.begin(), lines.end(),
                      [&](const std::string& strLine) { return strLine.rfind(pszListed, 0) == 0; }),
                  1)
            << pszListed;
    }
}

// Rows that must be refused carry zeros in the fields that are never checked.
struct OptionsCase {
    const char* m_pszLabel;
    std::vector<std::string> m_Arguments;
    bool m_bValid;
    std::string m_strModulePath;
    int m_nTickRate;
    long m_nFrameLimit;
};

void PrintTo(const OptionsCase& options, std::ostream* pStream) {
    *pStream << options.m_pszLabel;
}

class HostCommandLine : public testing::TestWithParam<OptionsCase> {};

TEST_P(HostCommandLine, ParsesOrRefuses) {
    HostOptions options;
    std::string strError;
    bool bValid = ParseHostOptions(GetParam().m_Arguments, &options, &strError);
    // strError is printed when the outcome differs, to show why a valid line was refused.
    ASSERT_EQ(bValid, GetParam().m_bValid) << strError;
    if (!bValid) {
        // Every refusal must come with a message.
        EXPECT_FALSE(strError.empty());
        return;
    }
    EXPECT_EQ(options.m_strModulePath, GetParam().m_strModulePath);
    EXPECT_EQ(options.m_nTickRate, GetParam().m_nTickRate);
    EXPECT_EQ(options.m_nFrameLimit, GetParam().m_nFrameLimit);
}

// The rows pin the defaults (tick rate 66, frames -1) and tick rates 1000 accepted but 1001 and 0
// refused. They also check that a number must be whole and not empty, that "--" makes "-m.so" a
// path, and that a second path is refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HostCommandLine,
    testing::Values(
        OptionsCase{"Defaults", {}, true, "", 66, -1},
        OptionsCase{
            "Everything", {"--tickrate", "20", "--frames", "5", "m.so"}, true, "m.so", 20, 5},
        OptionsCase{
            "EqualsForms", {"m.so", "--tickrate=1000", "--frames=0"}, true, "m.so", 1000, 0},
        OptionsCase{"TickRateTooHigh", {"--tickrate", "1001"}, false, "", 0, 0},
        OptionsCase{"TickRateZero", {"--tickrate=0"}, false, "", 0, 0},
        OptionsCase{"TrailingJunk", {"--frames", "5x"}, false, "", 0, 0},
        OptionsCase{"EmptyNumber", {"--frames="}, false, "", 0, 0},
        OptionsCase{"MissingValue", {"--frames"}, false, "", 0, 0},
        OptionsCase{
            "DoubleDashEndsOptions", {"--frames", "1", "--", "-m.so"}, true, "-m.so", 66, 1},
        OptionsCase{"UnknownOption", {"-x"}, false, "", 0, 0},
        OptionsCase{"SecondModule", {"a.so", "b.so"}, false, "", 0, 0}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.m_pszLabel; });

// --version comes first, so only the version flag is set and help stays false.
TEST(HostCommandLine, FirstOfHelpAndVersionWins) {
    HostOptions options;
    std::string strError;
    ASSERT_TRUE(ParseHostOptions({"--version", "--help"}, &options, &strError));
    EXPECT_FALSE(options.m_bShowHelp);
    EXPECT_TRUE(options.m_bShowVersion);
}

// The host reads time only through the given lambda, so the test moves the clock by changing now.
TEST(HostStatus, TellsTheFramesRunAndTheWholeSecondsSinceTheHostStarted) {
    CStandInHost::Clock::time_point now{};
    std::ostringstream output, errors;
    CStandInHost host(output, errors, [&now] { return now; });
    // Runs nFrames frames, lets the time pass, and asks for the status in one frame more.
    auto statusAfter = [&](int nFrames, std::chrono::milliseconds elapsed) {
        for (int nFrame = 0; nFrame < nFrames; ++nFrame) {
            host.RunFrame();
        }
        // Time passes after the plain frames and before the status frame, which reads it.
        now += elapsed;
        // Emptied so that only this status's lines are compared.
        output.str("");
        // Typed input is run by the next frame, not at once.
        host.TypedInput()->Push("status");
        host.RunFrame();
        return Lines(output.str());
    };
    using Expected = std::vector<std::string>;
    // The status frame itself is not yet counted, so the first status reports 0 frames and 0
    // seconds.
    EXPECT_EQ(statusAfter(0, std::chrono::milliseconds(0)),
              (Expected{"] status", "0 frames run, 0 commands relayed, 0 seconds up"}));
    // The frame that ran the first status counts now.
    EXPECT_EQ(statusAfter(0, std::chrono::milliseconds(1999)),
              (Expected{"] status", "1 frame run, 0 commands relayed, 1 second up"}));
    // Two earlier status frames plus 2 plain frames make 4. The clock sits at 1999 + 89001 = 91000
    // ms, or 91 whole seconds; the previous status at 1999 ms showed 1 second, in the singular.
    EXPECT_EQ(statusAfter(2, std::chrono::milliseconds(89001)),
              (Expected{"] status", "4 frames run, 0 commands relayed, 91 seconds up"}));
    // Reporting status writes nothing to the error stream.
    EXPECT_EQ(errors.str(), "");
}

// The engine-server object as a module sees it: a table reached through the object's first word.
using Entry = void*;

// Reads the object's first word as a pointer to its table, then takes the entry at nPosition.
Entry EngineEntry(void* pEngineServer, int nPosition) {
    return (*static_cast<Entry**>(pEngineServer))[nPosition];
}

struct FactoryCase {
    const char* m_pszName;
    bool m_bServed;
};

void PrintTo(const FactoryCase& factory, std::ostream* pStream) {
    *pStream << '"' << factory.m_pszName << '"';
}

class EngineFactory : public testing::TestWithParam<FactoryCase> {};

TEST_P(EngineFactory, ServesOnlyTheEngineServerAndTheConsoleService) {
    // Set to -7 beforehand so the check proves the factory wrote the status.
    int nStatus = -7;
    void* pInterface = StandInEngineFactory(GetParam().m_pszName, &nStatus);
    EXPECT_EQ(pInterface != nullptr, GetParam().m_bServed);
    EXPECT_EQ(nStatus, GetParam().m_bServed ? INTERFACE_STATUS_OK : INTERFACE_STATUS_FAILED);
    // A null status pointer is accepted, and the same object comes back each time.
    EXPECT_EQ(StandInEngineFactory(GetParam().m_pszName, nullptr), pInterface);

    nStatus = -7;
    // The game-server factory serves none of these names.
    EXPECT_EQ(StandInGameServerFactory(GetParam().m_pszName, &nStatus), nullptr);
    EXPECT_EQ(nStatus, INTERFACE_STATUS_FAILED);
}

// Names match exactly: another number, lower case or an empty name is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, EngineFactory,
    testing::Values(FactoryCase{"VEngineServer021", true}, FactoryCase{"VEngineServer020", false},
                    FactoryCase{"vengineserver021", false}, FactoryCase{"VEngineCvar004", true},
                    FactoryCase{"VEngineCvar003", false}, FactoryCase{"venginecvar004", false},
                    FactoryCase{"", false}));

// The sink receives the text as given, newline included. Once the sink is cleared, later text is
// dropped and never reaches the old vector.
TEST(EngineServerTable, EntryThirtySixHandsTheTextToTheSink) {
    std::vector<std::string> received;
    SetServerCommandSink(
        [](const char* pszText, void* pContext) {
            static_cast<std::vector<std::string>*>(pContext)->emplace_back(pszText);
        },
        &received);
    void* pEngineServer = StandInEngineFactory("VEngineServer021", nullptr);
    auto pfnIssue = reinterpret_cast<void(TAVREL_THISCALL*)(void*, const char*)>(
        EngineEntry(pEngineServer, ENGINE_SERVER_ISSUE_SERVER_COMMAND));
    pfnIssue(pEngineServer, "status\n");
    SetServerCommandSink(nullptr, nullptr);
    pfnIssue(pEngineServer, "dropped\n");
    EXPECT_EQ(received, std::vector<std::string>{"status\n"});
}

TEST(EngineServerTable, EntryThirtySixAbortsWhenTheObjectIsNotTheHosts) {
    void* pEngineServer = StandInEngineFactory("VEngineServer021", nullptr);
    auto pfnIssue = reinterpret_cast<void(TAVREL_THISCALL*)(void*, const char*)>(
        EngineEntry(pEngineServer, ENGINE_SERVER_ISSUE_SERVER_COMMAND));
    // What the entry sees when a caller hands it the object some other way than the host does.
    char notTheEngine[16] = "status\n";
    // The local buffer is not the host's object, so the entry must abort. EXPECT_DEATH runs the
    // call in a child process and matches the message as a regular expression.
    EXPECT_DEATH(pfnIssue(notTheEngine, "status\n"), "operation 36 on an object that is not");
}

class EngineServerTrap : public testing::TestWithParam<int> {};

TEST_P(EngineServerTrap, NamesThePositionAndAborts) {
    void* pEngineServer = StandInEngineFactory("VEngineServer021", nullptr);
    auto pfnUnserved =
        reinterpret_cast<void(TAVREL_THISCALL*)(void*)>(EngineEntry(pEngineServer, GetParam()));
    // The trailing comma makes the match exact: position 3 would not match a message about
    // operation 35.
    EXPECT_DEATH(pfnUnserved(pEngineServer),
                 "engine-server operation " + std::to_string(GetParam()) + ",");
}

// Both neighbours of entry 36 and both ends of the table.
INSTANTIATE_TEST_SUITE_P(Positions, EngineServerTrap,
                         testing::Values(0, 1, 35, 37, ENGINE_SERVER_POSITIONS - 1));

// The console-variable service as a module sees it, without a module: served entries that need
// no console object, and traps.
class ConsoleServiceTable : public testing::Test {
protected:
    void SetUp() override {
        // Reset first so identifiers and the notification log start empty for this test.
        ResetStandInConsoleService();
        m_pService = StandInEngineFactory("VEngineCvar004", nullptr);
        // The factory must hand out the same object that the service reports as its own.
        ASSERT_EQ(m_pService, StandInConsoleService());
    }
    // Reset again so later tests do not see this test's state.
    void TearDown() override { ResetStandInConsoleService(); }

    void* m_pService = nullptr;
};

TEST_F(ConsoleServiceTable, EntryFiveHandsOutANewIdentifierEachTime) {
    auto pfnAllocate = reinterpret_cast<int32_t(TAVREL_THISCALL*)(void*)>(
        EngineEntry(m_pService, CONSOLE_SERVICE_ALLOCATE_MODULE_IDENTIFIER));
    const int32_t nFirst = pfnAllocate(m_pService);
    const int32_t nSecond = pfnAllocate(m_pService);
    // -1 is never a valid identifier.
    EXPECT_NE(nFirst, -1);
    EXPECT_NE(nSecond, nFirst);
    ResetStandInConsoleService();
    // A reset must not reuse identifiers already handed out.
    EXPECT_NE(pfnAllocate(m_pService), nSecond) << "identifiers outlive a reset";
}

TEST_F(ConsoleServiceTable, EntryTwentyPassesTheChangeToTheListenerWhileThereIsOne) {
    struct Received {
        void* m_pVariable;
        std::string m_strPrevious;
        float m_flPrevious;
    };
    std::vector<Received> received;
    SetConsoleChangeListener(
        [](void* pVariable, const char* pszPrevious, float flPrevious, void* pContext) {
            static_cast<std::vector<Received>*>(pContext)->push_back(
                {pVariable, pszPrevious, flPrevious});
        },
        &received);
    auto pfnNotify = reinterpret_cast<void(TAVREL_THISCALL*)(void*, void*, const char*, float)>(
        EngineEntry(m_pService, CONSOLE_SERVICE_NOTIFY_GLOBAL_CHANGE_CALLBACKS));
    int nVariable = 0;
    // The listener gets the variable, its previous text and its previous number.
    pfnNotify(m_pService, &nVariable, "old", 1.5f);
    SetConsoleChangeListener(nullptr, nullptr);
    // With no listener the change is not delivered, though it is still logged.
    pfnNotify(m_pService, &nVariable, "dropped", 0.0f);

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].m_pVariable, &nVariable);
    EXPECT_EQ(received[0].m_strPrevious, "old");
    EXPECT_EQ(received[0].m_flPrevious, 1.5f);
    // The log holds both calls, whether or not a listener was set.
    EXPECT_EQ(ConsoleServiceCallsSoFar().m_Notifications,
              (std::vector<void*>{&nVariable, &nVariable}));
}

TEST_F(ConsoleServiceTable, ServedEntryAbortsWhenTheObjectIsNotTheHosts) {
    auto pfnAllocate = reinterpret_cast<int32_t(TAVREL_THISCALL*)(void*)>(
        EngineEntry(m_pService, CONSOLE_SERVICE_ALLOCATE_MODULE_IDENTIFIER));
    // A zeroed buffer, not the host's object, so the served entry must abort.
    char notTheService[16] = {};
    EXPECT_DEATH(pfnAllocate(notTheService), "operation 5 on an object that is not");
}

// Adds a parameter to the fixture, so each trap case gets the same SetUp and TearDown.
class ConsoleServiceTrap : public ConsoleServiceTable, public testing::WithParamInterface<int> {};

TEST_P(ConsoleServiceTrap, NamesThePositionAndAborts) {
    auto pfnUnserved =
        reinterpret_cast<void(TAVREL_THISCALL*)(void*)>(EngineEntry(m_pService, GetParam()));
    EXPECT_DEATH(pfnUnserved(m_pService),
                 "console-variable service operation " + std::to_string(GetParam()) + ",");
}

// Unserved positions around the served entries 5 and 20, plus both ends of the table.
INSTANTIATE_TEST_SUITE_P(Positions, ConsoleServiceTrap,
                         testing::Values(0, 4, 7, 9, 19, 21, CONSOLE_SERVICE_POSITIONS - 1));

} // namespace
