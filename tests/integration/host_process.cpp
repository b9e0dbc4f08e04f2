// The built host and client as child processes of the tests.
#include "tests/integration/host_process.h"
#include "plugin/command_protocol.h"

#include <cstdio>

// Taken from the protocol's name, so tests and tavrel-send reach the same pipe the module creates.
const char HOST_PIPE_NAME[] = COMMAND_PIPE_NAME;

// Reads and discards the child's output until it ends or a wait times out, then waits for the
// exit; each wait is bounded by HOST_WAIT_MS.
int RunToEnd(const std::vector<std::string>& arguments, std::string* pErrors) {
    std::string strError;
    CChildProcess child = StartChildProcess(arguments, &strError);
    if (!child) {
        ADD_FAILURE() << "cannot start " << arguments[0] << ": " << strError;
        // -1 means the program did not start; the test has already been failed with the reason.
        return -1;
    }
    std::string strLine;
    // Ended and TimedOut both end the loop; a hang then shows up as a failed exit wait.
    while (child.ReadOutputLine(&strLine, HOST_WAIT_MS) == ChildOutputRead::Line) {
    }
    // Stays -1 when the child did not exit in time.
    int nExitCode = -1;
    if (!child.WaitForExit(HOST_WAIT_MS, &nExitCode)) {
        ADD_FAILURE() << arguments[0] << " did not end";
    }
    std::string strErrors = child.ReadErrors();
    // With pErrors the caller judges standard error and the exit code; without it any non-zero
    // exit fails the test and shows the errors.
    if (pErrors != nullptr) {
        *pErrors = strErrors;
    } else if (nExitCode != 0) {
        ADD_FAILURE() << arguments[0] << " said: " << strErrors;
    }
    return nExitCode;
}

void SendWithTavrelSend(const std::string& strCommand) {
    // An ASSERT in a void function only returns from here; the calling case continues unless it
    // wraps the call.
    ASSERT_EQ(RunToEnd({TAVREL_SEND_PATH, "--pipe", HOST_PIPE_NAME, strCommand}), 0);
}

// Taken by value so the host's path can be put first without changing the caller's vector.
void HostProcess::StartHost(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TAVREL_HOST_PATH);
    std::string strError;
    m_Host = StartChildProcess(arguments, &strError);
    ASSERT_TRUE(m_Host) << strError;
}

// Every line read is kept in m_SeenLines, both for failure messages and for callers reading
// back(); the timeout applies to each line, not to the whole search.
testing::AssertionResult HostProcess::SeeLine(const std::string& strExpected, bool bPrefix) {
    std::string strLine;
    for (;;) {
        switch (m_Host.ReadOutputLine(&strLine, HOST_WAIT_MS)) {
        case ChildOutputRead::Line:
            m_SeenLines.push_back(strLine);
            // rfind at position 0 only matches at the start, so this is a starts-with test.
            if (bPrefix ? strLine.rfind(strExpected, 0) == 0 : strLine == strExpected) {
                return testing::AssertionSuccess();
            }
            break;
        case ChildOutputRead::Ended:
            return testing::AssertionFailure()
                   << "output ended before \"" << strExpected << "\"" << SeenSoFar();
        case ChildOutputRead::TimedOut:
            return testing::AssertionFailure()
                   << "no \"" << strExpected << "\" in time" << SeenSoFar();
        }
    }
}

// Unlike SeeLine, exactly one line is read and nothing is skipped.
testing::AssertionResult HostProcess::SeeStatus(int nCommandsRelayed) {
    std::string strLine;
    if (m_Host.ReadOutputLine(&strLine, HOST_WAIT_MS) != ChildOutputRead::Line) {
        return testing::AssertionFailure() << "no status line" << SeenSoFar();
    }
    m_SeenLines.push_back(strLine);
    // "F frames run, C commands relayed, S seconds up", each noun agreeing with its number.
    long nFrames = -1, nRelayed = -1, nSeconds = -1;
    // The widths keep sscanf inside the buffers: "seconds" is 7 characters in 8 bytes, "commands"
    // 8 in 10, e.g. "12 frames run, 3 commands relayed, 0 seconds up".
    char szFrames[8] = "", szCommands[10] = "", szSeconds[8] = "";
    int nEnd = 0;
    // %n stores how many characters were consumed and does not count toward the 6; matching the
    // line's length rejects trailing text.
    bool bStatus =
        std::sscanf(strLine.c_str(), "%ld %7s run, %ld %9s relayed, %ld %7s up%n", &nFrames,
                    szFrames, &nRelayed, szCommands, &nSeconds, szSeconds, &nEnd) == 6 &&
        static_cast<size_t>(nEnd) == strLine.size();
    // "1 frame" but "0 frames" and "2 frames": the plural form is the singular plus "s" for every
    // count but 1.
    auto agrees = [](long nCount, const std::string& strNoun, const char* pszSingular) {
        return strNoun == (nCount == 1 ? std::string(pszSingular) : std::string(pszSingular) + "s");
    };
    // At least one frame must have run; a seconds count below zero is not accepted.
    if (!bStatus || nFrames < 1 || nSeconds < 0 || !agrees(nFrames, szFrames, "frame") ||
        !agrees(nRelayed, szCommands, "command") || !agrees(nSeconds, szSeconds, "second")) {
        return testing::AssertionFailure() << "not a status line: " << strLine;
    }
    if (nCommandsRelayed >= 0 && nRelayed != nCommandsRelayed) {
        return testing::AssertionFailure()
               << "not " << nCommandsRelayed << " commands relayed: " << strLine;
    }
    return testing::AssertionSuccess();
}

// ASSERT_NO_FATAL_FAILURE carries StartHost's failed assertion out of this function too.
void HostProcess::StartAndAwaitBanner(const std::vector<std::string>& arguments) {
    ASSERT_NO_FATAL_FAILURE(StartHost(arguments));
    ASSERT_TRUE(SeeLine("tavrel-host: loaded ", true));
    // SeeLine pushed the banner just before succeeding, so it is the last line seen.
    const std::string& strBanner = m_SeenLines.back();
    EXPECT_NE(strBanner.find(": Tavrel, "), std::string::npos) << strBanner;
}

// EXPECT rather than ASSERT, so a hung host fails the case but the caller still gets -1 to
// compare.
int HostProcess::HostExitCode() {
    int nExitCode = -1;
    EXPECT_TRUE(m_Host.WaitForExit(HOST_WAIT_MS, &nExitCode)) << "the host did not end";
    return nExitCode;
}

// Appends every line seen so far, one per line, to a failure message.
std::string HostProcess::SeenSoFar() const {
    std::string strText = "; output so far:";
    for (const std::string& strLine : m_SeenLines) {
        strText += "\n  " + strLine;
    }
    return strText;
}
