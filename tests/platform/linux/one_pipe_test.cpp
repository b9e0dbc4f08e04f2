// The Linux pipe keeps one pipe's state: the module never holds more, so a second pipe, of any
// name, is refused while one is open, and the first goes on serving.
#include "platform/module/command_pipe.h"
#include "plugin/command_protocol.h"

#include "tests/support/test_client.h"
#include "tests/support/unique_pipe_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OnePipe, SecondPipeOfAnotherNameIsRefusedAndTheFirstStillServes) {
    const std::string first = UniquePipeName("first_pipe");
    CommandPipeHandle hFirst = CreateCommandPipe(first.c_str());
    ASSERT_NE(hFirst, INVALID_COMMAND_PIPE_HANDLE);
    EXPECT_EQ(CreateCommandPipe(UniquePipeName("second_pipe").c_str()),
              INVALID_COMMAND_PIPE_HANDLE);

    {
        CTestClient client;
        ASSERT_TRUE(client.Connect(first.c_str()));
        ASSERT_TRUE(client.Send("still served"));
    }
    char buffer[COMMAND_MESSAGE_MAX];
    uint32_t nRead = 0;
    ASSERT_EQ(ReadCommandPipe(hFirst, buffer, COMMAND_MESSAGE_MAX, &nRead),
              CommandPipeRead::Message);
    EXPECT_EQ(std::string(buffer, nRead), "still served");
    CloseCommandPipe(hFirst);

    CommandPipeHandle hAfter = CreateCommandPipe(first.c_str());
    EXPECT_NE(hAfter, INVALID_COMMAND_PIPE_HANDLE) << "closing gives the one pipe back";
    CloseCommandPipe(hAfter);
}

} // namespace
