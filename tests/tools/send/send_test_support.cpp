// The portable share of the tavrel-send tests' plumbing.
#include "tests/tools/send/send_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

std::string UniquePipeName(const std::string& strTag) {
    static const unsigned int s_nStem = std::random_device{}();
    static std::atomic<unsigned int> s_Counter{0};
    return "tavrel-test-" + strTag + "-" + std::to_string(s_nStem) + "-" +
           std::to_string(++s_Counter);
}

// An empty stderr stops this helper at once, so the line checks below never run on nothing.
void ExpectOneErrorLine(const ProcessResult& result, const std::string& strMentions) {
    const std::string& strErr = result.m_strStderr;
    ASSERT_FALSE(strErr.empty());
    // rfind starting at position 0 can only match at the very start, so this checks that the text
    // begins with the program's prefix.
    EXPECT_EQ(strErr.rfind("tavrel-send: ", 0), 0u) << strErr;
    // Exactly one line means the first newline is the last character: "a\nb\n" fails, and so does
    // a message with no trailing newline.
    EXPECT_EQ(strErr.find('\n'), strErr.size() - 1) << strErr;
    EXPECT_NE(strErr.find(strMentions), std::string::npos) << strErr;
}

std::vector<std::string> ServeUntilClientLeaves(CommandPipeHandle hServer) {
    std::vector<std::string> messages;
    // The 30 s deadline starts at the call and covers both waiting for a client to arrive and
    // reading its messages.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        char buffer[4096];
        uint32_t nRead = 0;
        CommandPipeRead eRead = ReadCommandPipe(hServer, buffer, sizeof(buffer), &nRead);
        if (eRead == CommandPipeRead::Message) {
            messages.emplace_back(buffer, nRead);
            continue;
        }
        if (eRead == CommandPipeRead::ClientGone) {
            // The pipe is recycled before returning, so the next client can connect to the same
            // server handle.
            RecycleCommandPipe(hServer);
            return messages;
        }
        // NoData means nothing has arrived yet, so the loop sleeps 1 ms and reads again. Any other
        // result, or passing the deadline, records a test failure and returns the messages read so
        // far.
        if (eRead != CommandPipeRead::NoData || std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "no client came and left; read result " << static_cast<int>(eRead);
            return messages;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
