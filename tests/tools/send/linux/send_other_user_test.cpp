// The built tavrel-send and a server of another user, both ways round: the client sends nothing,
// exits 77 and names the server's user.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/module/command_pipe.h"
#include "platform/tools/linux/local_users.h"
#include "tests/tools/send/linux/foreign_server.h"
#include "tests/tools/send/send_test_support.h"

namespace {

constexpr uid_t UNPRIVILEGED_USER = 65534; // nobody
constexpr char SET_USER_PROGRAM[] = "/usr/bin/setpriv";

// Whether a user with no claim on any folder on the way may run the program at strPath.
bool AnyoneMayRun(const std::string& strPath) {
    for (size_t nEnd = strPath.find('/', 1); nEnd != std::string::npos;
         nEnd = strPath.find('/', nEnd + 1)) {
        struct stat folder {};
        if (stat(strPath.substr(0, nEnd).c_str(), &folder) != 0 ||
            (folder.st_mode & S_IXOTH) == 0) {
            return false;
        }
    }
    struct stat program {};
    return stat(strPath.c_str(), &program) == 0 && (program.st_mode & S_IXOTH) != 0;
}

void ExpectRefusalNaming(const ProcessResult& result, const std::string& strServerUser) {
    EXPECT_EQ(result.m_nExitCode, 77);
    ExpectOneErrorLine(result, "runs as " + strServerUser + ", not as you: run tavrel-send as " +
                                   strServerUser + "; nothing sent");
}

TEST(SendOtherUserTest, RootClientGivesAServerOfAnotherUserNothing) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a server as another user (nobody, 65534)";
    }
    const std::string strPipe = UniquePipeName("other-user");
    CForeignServer server;
    ASSERT_TRUE(server.Start(UNPRIVILEGED_USER, strPipe));
    CFileBackedChild child;
    ASSERT_TRUE(
        child.Start(TAVREL_SEND_PATH, {"--pipe", strPipe, "--timeout", "2", "status", "quit"}, ""));
    ExpectRefusalNaming(child.Wait(), NameOfUser(UNPRIVILEGED_USER));
    EXPECT_EQ(server.CountMessages(), 0);
}

// The server would close the connection unread, so a client that went ahead would report success
// for commands that never ran.
TEST(SendOtherUserTest, OrdinaryUserFacingAServerOfRootSaysSo) {
    if (geteuid() != 0 || access(SET_USER_PROGRAM, X_OK) != 0 || !AnyoneMayRun(TAVREL_SEND_PATH)) {
        GTEST_SKIP() << "needs root, " << SET_USER_PROGRAM << " and a client that anyone may run "
                     << "to run it as another user (nobody, 65534)";
    }
    const std::string strPipe = UniquePipeName("root-server");
    CommandPipeHandle hServer = CreateCommandPipe(strPipe.c_str());
    ASSERT_NE(hServer, INVALID_COMMAND_PIPE_HANDLE);
    CFileBackedChild child;
    const std::string strUser = std::to_string(UNPRIVILEGED_USER);
    ASSERT_TRUE(child.Start(SET_USER_PROGRAM,
                            {"--reuid=" + strUser, "--regid=" + strUser, "--clear-groups", "--",
                             TAVREL_SEND_PATH, "--pipe", strPipe, "--timeout", "2", "echo hi"},
                            ""));
    ExpectRefusalNaming(child.Wait(), NameOfUser(0));
    CloseCommandPipe(hServer);
}

} // namespace
