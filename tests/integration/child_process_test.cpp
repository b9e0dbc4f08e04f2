// A CChildProcess owns its child: moving hands the child on untouched, and letting it go ends the
// child and leaves nothing of it open here, whether it started or not.
#include "platform/tools/child_process.h"
#include "tests/integration/host_process.h"
#include "tests/integration/process_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// A client that waits for lines on its input, for as long as the input stays open; it never
// connects before the first line.
CChildProcess StartWaitingClient(std::string* pError) {
    return StartChildProcess({TAVREL_SEND_PATH, "--pipe", "tavrel-test-unserved", "--stream"},
                             pError);
}

TEST(ChildProcessOwner, MovingHandsTheChildOn) {
    std::string strError;
    CChildProcess first = StartChildProcess({TAVREL_HOST_PATH}, &strError);
    ASSERT_TRUE(first) << strError;
    CChildProcess last;
    {
        CChildProcess second(std::move(first));
        EXPECT_FALSE(first);
        ASSERT_TRUE(second);
        last = std::move(second);
        EXPECT_FALSE(second);
    } // the holders it passed through are gone; the child runs on

    ASSERT_TRUE(last.WriteInput("echo still here\nquit\n"));
    std::string strLine;
    while (strLine != "still here" &&
           last.ReadOutputLine(&strLine, HOST_WAIT_MS) == ChildOutputRead::Line) {
    }
    EXPECT_EQ(strLine, "still here");
    int nExitCode = -1;
    EXPECT_TRUE(last.WaitForExit(HOST_WAIT_MS, &nExitCode));
    EXPECT_EQ(nExitCode, 0);
}

TEST(ChildProcessOwner, FailedStartHoldsNoChildAndSaysWhy) {
    std::string strError;
    CChildProcess missing = StartChildProcess({"/nonexistent/program"}, &strError);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(strError.empty());
}

TEST(ChildProcessOwner, LeavesNothingOpenWhetherTheChildRanOrNeverStarted) {
    std::string strError;
    // The first start may set up what the process keeps for good.
    ASSERT_TRUE(StartWaitingClient(&strError)) << strError;
    const int nHandlesBefore = CountOpenHandles();
    if (nHandlesBefore < 0) {
        GTEST_SKIP() << "this system does not count the process's handles";
    }

    {
        CChildProcess running = StartWaitingClient(&strError);
        ASSERT_TRUE(running) << strError;
        ASSERT_NE(CountOpenHandles(), nHandlesBefore);
        int nExitCode = -1;
        ASSERT_FALSE(running.WaitForExit(0, &nExitCode)) << "ended early with " << nExitCode;
    } // let go while it still waits for input
    EXPECT_EQ(CountOpenHandles(), nHandlesBefore);

    EXPECT_FALSE(StartChildProcess({"/nonexistent/program"}, &strError));
    EXPECT_EQ(CountOpenHandles(), nHandlesBefore);
}

} // namespace
