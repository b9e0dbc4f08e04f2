// How the client names a server's user from the local accounts.
#include "platform/tools/linux/local_users.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Names from an account file of the test's own.
class LocalUsersTest : public testing::Test {
protected:
    // The file name carries the process id, so test processes running at once each write their own
    // file. The rows stage a line with no fields, an entry with an empty name, user 10 beside the
    // looked-up 1 and 100, and a last line with no break after it.
    void SetUp() override {
        m_strPath = testing::TempDir() + "accounts-" + std::to_string(getpid());
        std::ofstream accounts(m_strPath);
        accounts << "root:x:0:0:root:/root:/bin/bash\n"
                    "broken line without fields\n"
                    ":x:1002:1002:no name:/:/bin/sh\n"
                    "ten:x:10:10::/:/bin/sh\n"
                    "alice:x:1000:1000:Alice:/home/alice:/bin/bash\n"
                    "last:x:1003:1003::/:/bin/sh"; // no line break at the end
    }
    // SetUp writes a new file for each test, and this removes it so none is left in the temporary
    // directory.
    void TearDown() override { std::remove(m_strPath.c_str()); }

    std::string m_strPath;
};

TEST_F(LocalUsersTest, NamesAListedUserAndNumbersAnyOther) {
    EXPECT_EQ(NameOfUser(0, m_strPath.c_str()), "root");
    EXPECT_EQ(NameOfUser(1000, m_strPath.c_str()), "alice");
    EXPECT_EQ(NameOfUser(1003, m_strPath.c_str()), "last");
    EXPECT_EQ(NameOfUser(1, m_strPath.c_str()), "user 1") << "a prefix of 10 is not 1";
    EXPECT_EQ(NameOfUser(100, m_strPath.c_str()), "user 100") << "10 is only a prefix of 100";
    EXPECT_EQ(NameOfUser(1002, m_strPath.c_str()), "user 1002") << "an entry without a name";
    // A file that cannot be opened gives the same numbered form as a user the file does not list.
    EXPECT_EQ(NameOfUser(0, (m_strPath + "-missing").c_str()), "user 0");
}

} // namespace
