// What each read of the server end reports, for the client behaviours the relay must tell apart.
#include "platform/module/command_pipe.h"
#include "plugin/command_protocol.h"

#include "tests/support/test_client.h"
#include "tests/support/unique_pipe_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// One read's outcome and its text, compared as a pair so a whole sequence of reads can be checked
// with one equality.
struct Read {
    CommandPipeRead m_eResult;
    std::string m_strText;

    bool operator==(const Read& other) const {
        return m_eResult == other.m_eResult && m_strText == other.m_strText;
    }
};

void PrintTo(const Read& read, std::ostream* pStream) {
    // Indexed by the enumerator's value, so these names must stay in the order of
    // CommandPipeRead's enumerators; they only label gtest's failure messages.
    static const char* const s_Names[] = {"Message", "NoData", "ClientGone", "TooLong", "Failed"};
    *pStream << s_Names[static_cast<int>(read.m_eResult)] << "(\"" << read.m_strText << "\")";
}

class CommandPipeTest : public testing::Test {
protected:
    void SetUp() override {
        m_strName = UniquePipeName("command_pipe_test");
        m_hPipe = CreateCommandPipe(m_strName.c_str());
        // A fatal failure here stops the test before its body runs; TearDown still runs and skips
        // the invalid handle.
        ASSERT_NE(m_hPipe, INVALID_COMMAND_PIPE_HANDLE);
    }
    void TearDown() override {
        if (m_hPipe != INVALID_COMMAND_PIPE_HANDLE) {
            CloseCommandPipe(m_hPipe);
        }
    }

    Read ReadOnce() {
        char buffer[COMMAND_MESSAGE_MAX + 2];
        // Preset to a count no read here reports, so a non-message result that leaves the count
        // untouched instead of zeroing it is caught.
        uint32_t nRead = 12345;
        CommandPipeRead eResult = ReadCommandPipe(m_hPipe, buffer, COMMAND_MESSAGE_MAX, &nRead);
        if (eResult != CommandPipeRead::Message) {
            EXPECT_EQ(nRead, 0u) << "a failed read must report no bytes";
        }
        // Text is kept only for a message, so every other result compares with an empty string.
        return {eResult, std::string(buffer, eResult == CommandPipeRead::Message ? nRead : 0)};
    }

    // Reads until something other than NoData arrives; the client's writes may land a moment
    // after they returned on some systems.
    Read ReadNext() {
        // Up to 500 tries a millisecond apart, so at least half a second before giving up with
        // NoData, which then fails the caller's comparison.
        for (int nTry = 0; nTry < 500; ++nTry) {
            Read read = ReadOnce();
            if (read.m_eResult != CommandPipeRead::NoData) {
                return read;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {CommandPipeRead::NoData, ""};
    }

    std::string m_strName;
    CommandPipeHandle m_hPipe = INVALID_COMMAND_PIPE_HANDLE;
};

TEST_F(CommandPipeTest, NoClientMeansNoData) {
    EXPECT_EQ(ReadOnce(), (Read{CommandPipeRead::NoData, ""}));
    EXPECT_EQ(ReadOnce(), (Read{CommandPipeRead::NoData, ""}));
}

TEST_F(CommandPipeTest, SecondPipeOfTheSameNameIsRefused) {
    EXPECT_EQ(CreateCommandPipe(m_strName.c_str()), INVALID_COMMAND_PIPE_HANDLE);
}

TEST_F(CommandPipeTest, ClosingReleasesTheName) {
    CloseCommandPipe(m_hPipe);
    // Reassigned so TearDown closes the new pipe rather than the one already closed here.
    m_hPipe = CreateCommandPipe(m_strName.c_str());
    EXPECT_NE(m_hPipe, INVALID_COMMAND_PIPE_HANDLE);
}

TEST_F(CommandPipeTest, InvalidHandleFails) {
    // Preset to nonzero so the test shows that a failed read clears the count.
    uint32_t nRead = 7;
    char buffer[4];
    EXPECT_EQ(ReadCommandPipe(INVALID_COMMAND_PIPE_HANDLE, buffer, sizeof(buffer), &nRead),
              CommandPipeRead::Failed);
    EXPECT_EQ(nRead, 0u);
}

struct ReadSequence {
    const char* m_pszName;
    std::vector<std::string> m_Messages;
    std::vector<Read> m_Expected; // after the client has written everything and left
};

void PrintTo(const ReadSequence& sequence, std::ostream* pStream) {
    *pStream << sequence.m_pszName;
}

class ReadSequenceTest : public CommandPipeTest,
                         public testing::WithParamInterface<ReadSequence> {};

// The reader takes exactly as many reads as m_Expected holds; the final ClientGone comes from the
// client being destroyed when the lambda ends.
TEST_P(ReadSequenceTest, ClientWritesAndLeaves) {
    // A Windows pipe takes only 1024 bytes before a write waits for the reader, so the client
    // writes on a thread of its own.
    std::thread writer([this] {
        CTestClient client;
        // An ASSERT inside the lambda ends only the writer thread, recording the failure; the
        // reader then gets NoData once ReadNext gives up.
        ASSERT_TRUE(client.Connect(m_strName.c_str()));
        for (const std::string& strMessage : GetParam().m_Messages) {
            ASSERT_TRUE(client.Send(strMessage));
        }
    });
    std::vector<Read> reads;
    for (size_t i = 0; i < GetParam().m_Expected.size(); ++i) {
        reads.push_back(ReadNext());
    }
    // Joined before comparing so the thread has finished whatever the reads returned.
    writer.join();
    EXPECT_EQ(reads, GetParam().m_Expected);
}

// Exactly COMMAND_MESSAGE_MAX bytes still fits one read; g_strOver is one byte more and must come
// back as a single TooLong with no text, after which the next message reads normally.
const std::string g_strExact(COMMAND_MESSAGE_MAX, 'e');
const std::string g_strOver(COMMAND_MESSAGE_MAX + 1, 'o');

// The name generator uses m_pszName, so each case's name must be unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(
    Clients, ReadSequenceTest,
    testing::Values(ReadSequence{"LeavesWithoutWriting", {}, {{CommandPipeRead::ClientGone, ""}}},
                    ReadSequence{"EmptyMessageIsNotDeparture",
                                 {"", "x"},
                                 {{CommandPipeRead::Message, ""},
                                  {CommandPipeRead::Message, "x"},
                                  {CommandPipeRead::ClientGone, ""}}},
                    ReadSequence{"EmptyMessagesBeforeTheLast",
                                 {"", "", "x"},
                                 {{CommandPipeRead::Message, ""},
                                  {CommandPipeRead::Message, ""},
                                  {CommandPipeRead::Message, "x"},
                                  {CommandPipeRead::ClientGone, ""}}},
                    ReadSequence{"ExactlyFull",
                                 {g_strExact},
                                 {{CommandPipeRead::Message, g_strExact},
                                  {CommandPipeRead::ClientGone, ""}}},
                    ReadSequence{"OverLongReportedOnceThenTheNext",
                                 {g_strOver, "next"},
                                 {{CommandPipeRead::TooLong, ""},
                                  {CommandPipeRead::Message, "next"},
                                  {CommandPipeRead::ClientGone, ""}}}),
    [](const testing::TestParamInfo<ReadSequence>& info) { return info.param.m_pszName; });

TEST_F(CommandPipeTest, ConnectedSilentClientMeansNoDataNotDeparture) {
    CTestClient client;
    ASSERT_TRUE(client.Connect(m_strName.c_str()));
    for (int i = 0; i < 5; ++i) {
        // Each of these reads comes while the client is connected but silent and must be NoData;
        // only a client that has closed yields ClientGone.
        EXPECT_EQ(ReadOnce().m_eResult, CommandPipeRead::NoData);
    }
    ASSERT_TRUE(client.Send("now"));
    EXPECT_EQ(ReadNext(), (Read{CommandPipeRead::Message, "now"}));
}

TEST_F(CommandPipeTest, RecycleServesTheNextClientUnderTheSameName) {
    {
        CTestClient first;
        ASSERT_TRUE(first.Connect(m_strName.c_str()));
        ASSERT_TRUE(first.Send("one"));
    }
    EXPECT_EQ(ReadNext(), (Read{CommandPipeRead::Message, "one"}));
    // The first client's departure is reported before recycling, which then readies the same pipe
    // for another client.
    EXPECT_EQ(ReadNext(), (Read{CommandPipeRead::ClientGone, ""}));
    RecycleCommandPipe(m_hPipe);

    EXPECT_EQ(CreateCommandPipe(m_strName.c_str()), INVALID_COMMAND_PIPE_HANDLE)
        << "recycling must keep the name";
    CTestClient second;
    // Connecting under the old name shows the recycled pipe listens again.
    ASSERT_TRUE(second.Connect(m_strName.c_str()));
    ASSERT_TRUE(second.Send("two"));
    EXPECT_EQ(ReadNext(), (Read{CommandPipeRead::Message, "two"}));
}

} // namespace
