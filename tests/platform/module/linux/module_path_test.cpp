// The module's path on Linux when the loader names the main program by no path: the program's own
// name stands in, and a program started with an empty name gives no path at all.
#include "platform/module/module_path.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

void InTheMainProgram() {}

TEST(MainProgramPath, EmptyProgramNameGivesNoPath) {
    char szPath[260];
    const void* pAddress = reinterpret_cast<const void*>(&InTheMainProgram);
    ASSERT_TRUE(ReadModulePath(pAddress, szPath, sizeof(szPath)));
    EXPECT_STREQ(szPath, program_invocation_name);

    char* pszStartedAs = program_invocation_name;
    program_invocation_name = const_cast<char*>("");
    const bool bRead = ReadModulePath(pAddress, szPath, sizeof(szPath));
    program_invocation_name = pszStartedAs;
    EXPECT_FALSE(bRead);
}

} // namespace
