// The streaming and interactive modes against scripted input and a scripted server, recording
// one timeline of reads, connections and writes, so the order of waiting and sending shows.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tools/send/console_input.h"
#include "tools/send/line_modes.h"

namespace {

using Strings = std::vector<std::string>;
using PCR = PipeConnectResult;
using PSR = PipeSendResult;
// Send and Disconnect check that they are given this same handle back, which proves the mode uses
// the handle its connection returned.
constexpr PipeClientHandle SCRIPTED_HANDLE = 7;

// One ReadLine's answer. m_bWithPrevious: it arrived together with what came before, so it is
// already waiting; otherwise the reader has to wait for it ("wait" on the timeline).
struct Input {
    // Line for a line, End, Interrupted or Failed for how the input stopped.
    LineRead m_eRead;
    std::string m_strLine;
    // False logs "wait" when the line is read; true also makes LineWaiting report it before it is
    // read.
    bool m_bWithPrevious;
};

// A line the reader must wait for, such as the first line of a burst.
Input Typed(const std::string& strLine) {
    return {LineRead::Line, strLine, false};
}
// A line that came with the one before it, so a mode can send it without waiting.
Input Along(const std::string& strLine) {
    return {LineRead::Line, strLine, true};
}
// END, CTRL_C and BROKEN_INPUT carry no line; each logs "wait" when read.
const Input END{LineRead::End, "", false};
const Input CTRL_C{LineRead::Interrupted, "", false};
const Input BROKEN_INPUT{LineRead::Failed, "", false};

// A single log shared by the input, the console and the server, so one list shows how waits,
// connections and writes interleave.
class CTimeline {
public:
    void Add(const std::string& strEvent) { m_Events.push_back(strEvent); }
    Strings m_Events;
};

class CScriptedInput final : public ILineInput {
public:
    CScriptedInput(CTimeline& timeline, std::deque<Input> inputs)
        : m_Timeline(timeline), m_Inputs(std::move(inputs)) {}

    LineRead ReadLine(std::string* pstrLine) override {
        // Once the script is used up every read answers END, so a mode that reads past the end
        // still stops.
        Input input = m_Inputs.empty() ? END : m_Inputs.front();
        if (!m_Inputs.empty()) {
            m_Inputs.pop_front();
        }
        if (!input.m_bWithPrevious) {
            m_Timeline.Add("wait");
        }
        *pstrLine = input.m_strLine;
        return input.m_eRead;
    }
    // Only a line that came with the previous one counts as waiting; this lets a streaming burst
    // share one connection, released before the next wait.
    bool LineWaiting() override { return !m_Inputs.empty() && m_Inputs.front().m_bWithPrevious; }

private:
    CTimeline& m_Timeline;
    std::deque<Input> m_Inputs;
};

// The console over scripted lines: the prompts are shown as without a line editor, and each line
// remembered for the history goes on the timeline.
class CScriptedConsole final : public IConsoleInput {
public:
    // Prompts go through CPromptedLineInput to the recording output, as they would without a line
    // editor.
    CScriptedConsole(CTimeline& timeline, ILineInput& input, ILineModeOutput& output)
        : m_Timeline(timeline), m_Prompted(input, output) {}

    LineRead ReadLine(const char* pszPrompt, std::string* pstrLine) override {
        return m_Prompted.ReadLine(pszPrompt, pstrLine);
    }
    // Logs each remembered line, so the timeline shows that a line is remembered before it is sent
    // and that answers to the stop question are not.
    void Remember(const std::string& strLine) override { m_Timeline.Add("remember " + strLine); }

private:
    CTimeline& m_Timeline;
    CPromptedLineInput m_Prompted;
};

// Connection attempts answer from a script whose last entry repeats; writes fail at the chosen
// call numbers (from 0). Time moves only when the session sleeps.
class CScriptedServer final : public ISendSystem {
public:
    explicit CScriptedServer(CTimeline& timeline) : m_Timeline(timeline) {}

    // Fails the test if the mode connects again while it still holds a connection.
    PipeConnectResult Connect(const char* pszPipeName, PipeClientHandle* phPipe) override {
        EXPECT_STREQ(pszPipeName, "pipe");
        EXPECT_FALSE(m_bConnected) << "a second connection while one is held";
        // The last scripted answer repeats: with {NotThere, Connected}, attempt 0 finds no server
        // and every later attempt connects; m_Connects must therefore never be empty.
        size_t nIndex = std::min(static_cast<size_t>(m_nAttempts++), m_Connects.size() - 1);
        PCR eResult = m_Connects[nIndex];
        // Only a successful attempt logs "connect", marks the connection held and hands out the
        // handle.
        if (eResult == PCR::Connected) {
            m_Timeline.Add("connect");
            m_bConnected = true;
            *phPipe = SCRIPTED_HANDLE;
        }
        return eResult;
    }
    // Counts every write, failed or not, across all connections: with failures at {0, 1} the first
    // two writes of "a" are lost and write 2 ("b") goes through.
    PipeSendResult Send(PipeClientHandle hPipe, const void* pData, uint32_t nBytes) override {
        EXPECT_EQ(hPipe, SCRIPTED_HANDLE);
        EXPECT_TRUE(m_bConnected);
        // The timeline shows the exact bytes written, so "send a" means the mode wrote "a" with
        // nothing added.
        std::string strMessage(static_cast<const char*>(pData), nBytes);
        auto failure = m_SendFailures.find(m_nSends++);
        if (failure != m_SendFailures.end()) {
            m_Timeline.Add("lost " + strMessage);
            return failure->second;
        }
        m_Timeline.Add("send " + strMessage);
        return PSR::Sent;
    }
    // Every release must follow a connect; Check also requires that none is left held at the end.
    void Disconnect(PipeClientHandle hPipe) override {
        EXPECT_EQ(hPipe, SCRIPTED_HANDLE);
        EXPECT_TRUE(m_bConnected);
        m_bConnected = false;
        m_Timeline.Add("release");
    }
    // Time is virtual: Sleep moves the clock at once, so the 0.1 s connection wait costs no real
    // time and always takes the same attempts.
    std::chrono::steady_clock::time_point Now() override { return m_Now; }
    void Sleep(std::chrono::steady_clock::duration waitTime) override { m_Now += waitTime; }

    // By default every connection attempt succeeds.
    std::vector<PCR> m_Connects{PCR::Connected};
    // Keyed by write number from 0; a missing number means that write succeeds.
    std::map<int, PSR> m_SendFailures;
    bool m_bConnected = false;

private:
    CTimeline& m_Timeline;
    int m_nAttempts = 0;
    int m_nSends = 0;
    std::chrono::steady_clock::time_point m_Now{};
};

// Keeps what the mode shows and complains about apart from the timeline.
class CRecordingOutput final : public ILineModeOutput {
public:
    void Show(const std::string& strText) override { m_strShown += strText; }
    void Complain(const std::string& strLine) override { m_Complaints.push_back(strLine); }
    std::string m_strShown;
    Strings m_Complaints;
};

// The pipe is named "pipe" and the 0.1 is the connection wait in seconds, as the "waited 0.1 s"
// complaints show.
const LineModeSettings SETTINGS{"pipe", 0.1};
// One byte over the 1022-byte limit named in TOO_LONG_REFUSED.
const std::string TOO_LONG(1023, 'x');

struct ModeCase {
    const char* m_pszName;
    std::deque<Input> m_Inputs;
    std::vector<PCR> m_Connects;
    std::map<int, PSR> m_SendFailures;
    Strings m_Timeline;
    Strings m_Complaints; // each names its line and ends in "not sent", or is about the input
    // The cases expect the status of the last failure, 0 when nothing failed.
    int m_nExitCode;
};

// Shared by both modes' tables: runs the mode and checks the timeline, the complaints and the
// exit status, and that no connection is left held.
class LineModeTest : public ::testing::TestWithParam<ModeCase> {
protected:
    // run gets the scripted server, input, output and timeline and returns the mode's exit status;
    // the server script is replaced only when the case gives one, which keeps it non-empty.
    template <typename Run> void Check(Run run) {
        const ModeCase& c = GetParam();
        CTimeline timeline;
        CScriptedInput input(timeline, c.m_Inputs);
        CScriptedServer server(timeline);
        if (!c.m_Connects.empty()) {
            server.m_Connects = c.m_Connects;
        }
        server.m_SendFailures = c.m_SendFailures;
        CRecordingOutput output;

        int nExitCode = run(server, input, output, timeline);

        EXPECT_EQ(nExitCode, c.m_nExitCode);
        EXPECT_EQ(timeline.m_Events, c.m_Timeline);
        EXPECT_EQ(output.m_Complaints, c.m_Complaints);
        EXPECT_FALSE(server.m_bConnected);
        // Kept for the caller's own checks, since only the modes differ in what they show.
        m_strShown = output.m_strShown;
    }

    std::string m_strShown;
};

// Names the case, not its bytes, in test listings.
void PrintTo(const ModeCase& testCase, std::ostream* pStream) {
    *pStream << testCase.m_pszName;
}

// Names each instance after its case, shared by both modes' tables.
std::string CaseName(const ::testing::TestParamInfo<ModeCase>& info) {
    return info.param.m_pszName;
}

// The complaint for a line whose server never answered within the 0.1 s wait.
const std::string NO_SERVER = "no server on pipe pipe (waited 0.1 s); not sent";
// Follows "line N": the line is quoted only by its opening, then comes its length and the limit.
const std::string TOO_LONG_REFUSED =
    " \"xxxxxxxxxxxxxxxxxxxxxxxx\"... is 1023 bytes long, more than 1022; not sent";

// --- streaming ------------------------------------------------------------------------------

const ModeCase g_StreamCases[] = {
    {"BurstsShareAConnectionReleasedBetween",
     {Typed("a"), Along("b"), Typed("c"), END},
     {},
     {},
     {"wait", "connect", "send a", "send b", "release", "wait", "connect", "send c", "release",
      "wait"},
     {},
     0},
    {"EmptyLinesSkippedButCounted",
     {Typed(""), Along(TOO_LONG), Along("a"), END},
     {},
     {},
     {"wait", "connect", "send a", "release", "wait"},
     {"line 2" + TOO_LONG_REFUSED},
     65},
    // The server let the connection go (or went away) between lines: the line is written again.
    {"FailedWriteGoesAgainOnANewConnection",
     {Typed("a"), Along("b"), Along("c"), END},
     {},
     {{1, PSR::Broken}},
     {"wait", "connect", "send a", "lost b", "release", "connect", "send b", "send c", "release",
      "wait"},
     {},
     0},
    {"LineFailingTwiceIsReportedAndTheRestGoOn",
     {Typed("a"), Along("b"), END},
     {},
     {{0, PSR::Broken}, {1, PSR::Failed}},
     {"wait", "connect", "lost a", "release", "connect", "lost a", "release", "connect", "send b",
      "release", "wait"},
     {"line 1: writing to pipe pipe failed; not sent"},
     74},
    {"ServerAbsentForOneLineThenBack",
     {Typed("a"), Typed("b"), END},
     {PCR::NotThere, PCR::NotThere, PCR::NotThere, PCR::NotThere, PCR::NotThere, PCR::NotThere,
      PCR::Connected},
     {},
     {"wait", "wait", "connect", "send b", "release", "wait"},
     {"line 1: " + NO_SERVER},
     69},
    // The status is that of the last failure, not the worst or the first.
    {"LastFailureSetsTheStatus",
     {Typed("a"), Typed(TOO_LONG), END},
     {PCR::Busy, PCR::Busy, PCR::Busy, PCR::Busy, PCR::Busy, PCR::Busy, PCR::Connected},
     {},
     {"wait", "wait", "wait"},
     {"line 1: server on pipe pipe stayed busy for 0.1 s; not sent", "line 2" + TOO_LONG_REFUSED},
     65},
    {"UnreadableInputEnds",
     {Typed("a"), BROKEN_INPUT, Typed("never")},
     {},
     {},
     {"wait", "connect", "send a", "release", "wait"},
     {"cannot read standard input"},
     74},
};

// A separate fixture name so the streaming cases list apart from the interactive ones.
class StreamModeTest : public LineModeTest {};

TEST_P(StreamModeTest, PlaysOut) {
    // The streaming mode has no console, so the timeline is left unused here.
    Check([](ISendSystem& server, ILineInput& input, ILineModeOutput& output, CTimeline&) {
        return RunStreamMode(server, input, output, SETTINGS);
    });
    // Streaming shows nothing at all; complaints go to m_Complaints instead.
    EXPECT_EQ(m_strShown, "") << "the streaming mode prompts nobody";
}

INSTANTIATE_TEST_SUITE_P(LineModes, StreamModeTest, ::testing::ValuesIn(g_StreamCases), CaseName);

// --- interactive ----------------------------------------------------------------------------

const ModeCase g_InteractiveCases[] = {
    // Even lines typed together go one connection each: a person may pause at any point.
    {"EachLineItsOwnConnection",
     {Typed("status"), Along("say hi"), END},
     {},
     {},
     {"wait", "remember status", "connect", "send status", "release", "remember say hi", "connect",
      "send say hi", "release", "wait"},
     {},
     0},
    {"BadLineRefusedSessionGoesOn",
     {Typed(TOO_LONG), Typed(""), Typed("status"), END},
     {},
     {},
     {"wait", "remember " + TOO_LONG, "wait", "wait", "remember status", "connect", "send status",
      "release", "wait"},
     {"line 1" + TOO_LONG_REFUSED},
     65},
    {"AbsentServerReportedSessionGoesOn",
     {Typed("status"), Typed("say hi"), END},
     {PCR::NotThere, PCR::NotThere, PCR::NotThere, PCR::NotThere, PCR::NotThere, PCR::NotThere,
      PCR::Connected},
     {},
     {"wait", "remember status", "wait", "remember say hi", "connect", "send say hi", "release",
      "wait"},
     {"line 1: " + NO_SERVER},
     69},
    // The answer to the question is not remembered.
    {"QuitConfirmedIsSent",
     {Typed("quit"), Typed("y"), END},
     {},
     {},
     {"wait", "remember quit", "wait", "connect", "send quit", "release", "wait"},
     {},
     0},
    {"ExitConfirmedWithYesInCapitals",
     {Typed("  EXIT"), Typed(" YES "), END},
     {},
     {},
     {"wait", "remember   EXIT", "wait", "connect", "send   EXIT", "release", "wait"},
     {},
     0},
    {"QuitNotConfirmedIsNotSent",
     {Typed("quit"), Typed("n"), Typed("status"), END},
     {},
     {},
     {"wait", "remember quit", "wait", "wait", "remember status", "connect", "send status",
      "release", "wait"},
     {},
     0},
    {"QuitWithEmptyAnswerIsNotSent",
     {Typed("quit"), Typed(""), END},
     {},
     {},
     {"wait", "remember quit", "wait", "wait"},
     {},
     0},
    {"QuitAnsweredWithEndLeaves",
     {Typed("quit"), END, Typed("y")},
     {},
     {},
     {"wait", "remember quit", "wait"},
     {},
     0},
    {"QuitAnsweredWithCtrlCLeaves",
     {Typed("exit"), CTRL_C, Typed("y")},
     {},
     {},
     {"wait", "remember exit", "wait"},
     {},
     0},
    {"CtrlCAtThePromptLeaves",
     {Typed("status"), CTRL_C, Typed("never")},
     {},
     {},
     {"wait", "remember status", "connect", "send status", "release", "wait"},
     {},
     0},
    {"UnreadableInputEnds",
     {BROKEN_INPUT, Typed("never")},
     {},
     {},
     {"wait"},
     {"cannot read standard input"},
     74},
};

class InteractiveModeTest : public LineModeTest {};

TEST_P(InteractiveModeTest, PlaysOut) {
    Check([](ISendSystem& server, ILineInput& input, ILineModeOutput& output, CTimeline& timeline) {
        // Built inside the run so that Remember writes to the same timeline as the reads and the
        // writes.
        CScriptedConsole console(timeline, input, output);
        // "Ctrl-D" is the end key named in the greeting, as the prompt test below shows.
        return RunInteractiveMode(server, console, output, SETTINGS, "Ctrl-D");
    });
}

INSTANTIATE_TEST_SUITE_P(LineModes, InteractiveModeTest, ::testing::ValuesIn(g_InteractiveCases),
                         CaseName);

// The script yields a greeting, a "> " before "status" and before "quit", the stop question, a ">
// " for the next line, and at END a final line break.
TEST(InteractiveModeTest, PromptsAndAsksBeforeStopping) {
    CTimeline timeline;
    CScriptedInput input(timeline, {Typed("status"), Typed("quit"), Typed("n"), END});
    CScriptedServer server(timeline);
    CRecordingOutput output;
    CPromptedLineInput console(input, output);
    RunInteractiveMode(server, console, output, SETTINGS, "Ctrl-D");
    EXPECT_EQ(output.m_strShown, "Each line you enter goes to pipe pipe; Ctrl-D or Ctrl-C leaves.\n"
                                 "> > stop the server? [y/N] > \n");
}

// --verbose reaches the connections a line mode makes, in their place on the timeline.
TEST(StreamModeTest, TellsItsWaitsAndConnections) {
    CTimeline timeline;
    CScriptedInput input(timeline, {Typed("a"), END});
    CScriptedServer server(timeline);
    // The first attempt finds no server, which triggers the waiting notice; the second connects.
    server.m_Connects = {PCR::NotThere, PCR::Connected};
    CRecordingOutput output;
    LineModeSettings settings = SETTINGS;
    // The notices go onto the timeline, so the test shows when each is given relative to the
    // connection.
    settings.m_Notify = [&timeline](const std::string& strNotice) {
        timeline.Add("notice " + strNotice);
    };
    EXPECT_EQ(RunStreamMode(server, input, output, settings), 0);
    EXPECT_EQ(timeline.m_Events,
              (Strings{"wait", "notice no server on pipe pipe yet; waiting up to 0.1 s", "connect",
                       "notice connected to pipe pipe", "send a", "release", "wait"}));
}

// --- what stops the server ------------------------------------------------------------------

struct StopCase {
    // A line passed whole to StopsServer.
    const char* m_pszLine;
    bool m_bStops;
};

// The table expects a line to stop the server when any semicolon-separated command starts with
// quit or exit in any case after blanks; a semicolon inside quotes does not split, and longer
// words such as "quitter" do not count.
const StopCase g_StopCases[] = {
    {"quit", true},     {"QUIT", true},           {"  exit now", true},
    {"\texit", true},   {"status; quit", true},   {"status;Exit;", true},
    {"quitter", false}, {"say quit", false},      {"say \"a; quit\"", false},
    {"exits", false},   {"say \"\"; quit", true}, {"", false},
};

class StopsServerTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopsServerTest, Decides) {
    EXPECT_EQ(StopsServer(GetParam().m_pszLine), GetParam().m_bStops) << GetParam().m_pszLine;
}

// Quotes the line so that empty and blank-led lines show in test listings.
void PrintTo(const StopCase& testCase, std::ostream* pStream) {
    *pStream << '"' << testCase.m_pszLine << '"';
}

// Without a name generator, gtest numbers these instances instead of naming them.
INSTANTIATE_TEST_SUITE_P(LineModes, StopsServerTest, ::testing::ValuesIn(g_StopCases));

// Blanks around the answer are ignored, and case does not matter.
TEST(IsYesTest, OnlyYesInAnyCase) {
    for (const char* pszYes : {"y", "Y", "yes", "Yes", " YES\t"}) {
        EXPECT_TRUE(IsYes(pszYes)) << pszYes;
    }
    // Anything but y or yes is a no, including an empty answer, so a bare Enter never stops the
    // server.
    for (const char* pszNo : {"", "n", "no", "yess", "yes please", "ye", "oui"}) {
        EXPECT_FALSE(IsYes(pszNo)) << pszNo;
    }
}

} // namespace
