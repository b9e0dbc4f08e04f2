// The console's history file on Linux: where it lives, what it keeps, that it stays private, and
// that sessions writing at once lose no line.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/tools/linux/history_file.h"

namespace {

using Strings = std::vector<std::string>;

// --- where ----------------------------------------------------------------------------------

struct PathCase {
    // Label used as the generated test name.
    const char* m_pszName;
    // Passed to HistoryFilePath as the state-folder setting; nullptr stands for unset.
    const char* m_pszStateHome;
    const char* m_pszHome;
    // Expected result; an empty string means no path can be formed.
    const char* m_pszPath;
};

// An absolute state home "/state" gives "/state/tavrel/history"; an unset, empty or relative one
// falls back to the home plus "/.local/state/tavrel/history"; with neither usable the result is
// empty, as "RelativeHome" shows, where "state" is relative too.
const PathCase g_PathCases[] = {
    {"StateHomeFirst", "/state", "/home/u", "/state/tavrel/history"},
    {"HomeWithoutStateHome", nullptr, "/home/u", "/home/u/.local/state/tavrel/history"},
    {"EmptyStateHomeIsUnset", "", "/home/u", "/home/u/.local/state/tavrel/history"},
    {"RelativeStateHomeIsIgnored", "state", "/home/u", "/home/u/.local/state/tavrel/history"},
    {"NeitherSet", nullptr, nullptr, ""},
    {"EmptyHome", nullptr, "", ""},
    {"RelativeHome", "state", "home", ""},
};

class HistoryFilePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(HistoryFilePathTest, FollowsTheStateFolderConvention) {
    EXPECT_EQ(HistoryFilePath(GetParam().m_pszStateHome, GetParam().m_pszHome),
              GetParam().m_pszPath);
}

INSTANTIATE_TEST_SUITE_P(HistoryFile, HistoryFilePathTest, ::testing::ValuesIn(g_PathCases),
                         [](const auto& info) { return std::string(info.param.m_pszName); });

// --- what -----------------------------------------------------------------------------------

class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* pszTemp = std::getenv("TMPDIR");
        std::string strTemplate =
            std::string(pszTemp != nullptr ? pszTemp : "/tmp") + "/history-test-XXXXXX";
        // mkdtemp replaces the XXXXXX in the string's own buffer, so strTemplate becomes the new
        // folder's name; setup fails if no folder could be made.
        ASSERT_NE(mkdtemp(&strTemplate[0]), nullptr);
        m_strFolder = strTemplate;
        // The two folders below m_strFolder do not exist yet, so every test that adds also checks
        // that they get made.
        m_strPath = m_strFolder + "/state/tavrel/history";
    }
    void TearDown() override {
        std::error_code error;
        // The error_code overload keeps a removal failure from throwing out of TearDown.
        std::filesystem::remove_all(m_strFolder, error);
    }

    void Add(const std::string& strLine) {
        std::string strProblem;
        // EXPECT rather than ASSERT, so a failing add is reported with its problem text and the
        // test goes on.
        EXPECT_TRUE(AddToHistoryFile(m_strPath, strLine, &strProblem)) << strProblem;
    }
    Strings Read() {
        Strings lines;
        std::string strProblem;
        EXPECT_TRUE(ReadHistoryFile(m_strPath, &lines, &strProblem)) << strProblem;
        return lines;
    }
    std::string Contents() const {
        // Read in binary so the comparison sees the exact bytes, every line break included.
        std::ifstream file(m_strPath, std::ios::binary);
        std::ostringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }
    void Prefill(const std::string& strContents) {
        // Writes the file directly, bypassing AddToHistoryFile, to set up contents it would not
        // write itself.
        std::filesystem::create_directories(m_strFolder + "/state/tavrel");
        std::ofstream file(m_strPath, std::ios::binary);
        file << strContents;
    }

    std::string m_strFolder;
    std::string m_strPath;
};

unsigned int PermissionsOf(const std::string& strPath) {
    struct stat status {};
    // Keeps the permission and special bits; the all-ones value on a failed stat matches no
    // expected mode.
    return stat(strPath.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0xffffffffu;
}

TEST_F(HistoryFileTest, MissingFileIsAnEmptyHistory) {
    EXPECT_EQ(Read(), Strings{});
    // Nor is a path through a file a failure before anything is written.
    Prefill("");
    // The path now runs through the empty regular file, and reading still reports an empty history
    // rather than failing.
    m_strPath += "/history";
    EXPECT_EQ(Read(), Strings{});
}

TEST_F(HistoryFileTest, LinesAreAddedInOrderWithoutRepeatingTheLast) {
    for (const char* pszLine : {"status", "say hi", "say hi", "status", "changelevel map1"}) {
        Add(pszLine);
    }
    // The second "say hi" is dropped because it repeats the line just before; the later "status"
    // is kept because it only repeats an older line.
    EXPECT_EQ(Contents(), "status\nsay hi\nstatus\nchangelevel map1\n");
    EXPECT_EQ(Read(), (Strings{"status", "say hi", "status", "changelevel map1"}));
}

TEST_F(HistoryFileTest, ReadingSkipsEmptyLinesAndTakesALastLineWithoutBreak) {
    Prefill("status\n\n\nsay hi\nkick bob");
    EXPECT_EQ(Read(), (Strings{"status", "say hi", "kick bob"}));
    Add("status");
    // The file is rewritten from the lines read: the empty lines are gone and "kick bob" gains its
    // break before the new line.
    EXPECT_EQ(Contents(), "status\nsay hi\nkick bob\nstatus\n");
}

TEST_F(HistoryFileTest, KeepsTheLastThousandLines) {
    std::string strLines;
    for (int i = 1; i <= 1500; ++i) {
        strLines += "line " + std::to_string(i) + "\n";
    }
    Prefill(strLines); // longer than it keeps, as after an edit by hand
    Strings lines = Read();
    ASSERT_EQ(lines.size(), HISTORY_FILE_LINES);
    EXPECT_EQ(lines.front(), "line 501");
    EXPECT_EQ(lines.back(), "line 1500");

    Add("newest");
    lines = Read();
    ASSERT_EQ(lines.size(), HISTORY_FILE_LINES);
    EXPECT_EQ(lines.front(), "line 502");
    EXPECT_EQ(lines.back(), "newest");
}

// The folder and the file are private whatever the umask; a strict umask does not lock their
// owner out either.
class HistoryFileUmaskTest : public HistoryFileTest,
                             public ::testing::WithParamInterface<mode_t> {};

TEST_P(HistoryFileUmaskTest, FolderAndFileArePrivate) {
    // umask returns the previous mask, restored right after the adds so later tests run with it.
    mode_t nOld = umask(GetParam());
    Add("status");
    Add("say hi");
    umask(nOld);
    for (const char* pszFolder : {"/state", "/state/tavrel"}) {
        EXPECT_EQ(PermissionsOf(m_strFolder + pszFolder), 0700u) << pszFolder;
    }
    // No group or other bit, nor the owner's execute bit, whatever the umask.
    EXPECT_EQ(PermissionsOf(m_strPath) & 0177u, 0u);
    // The owner bits follow the umask: with 0277, 0600 & ~0277 leaves 0400, yet both lines still
    // end up in the file.
    EXPECT_EQ(PermissionsOf(m_strPath) & 0600u, 0600u & ~GetParam());
    EXPECT_EQ(Contents(), "status\nsay hi\n");
}

INSTANTIATE_TEST_SUITE_P(HistoryFile, HistoryFileUmaskTest,
                         ::testing::Values(mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0277}));

TEST_F(HistoryFileTest, ExistingFolderIsLeftAsItIs) {
    std::filesystem::create_directories(m_strFolder + "/state/tavrel");
    // A folder that already exists keeps its 0755 rather than being narrowed to the 0700 that made
    // folders get.
    chmod((m_strFolder + "/state").c_str(), 0755);
    Add("status");
    EXPECT_EQ(PermissionsOf(m_strFolder + "/state"), 0755u);
}

TEST_F(HistoryFileTest, FailuresSayWhatAndWhere) {
    Prefill("");
    std::filesystem::remove(m_strPath);
    std::filesystem::create_directory(m_strPath); // a folder where the file should be
    Strings lines;
    std::string strProblem;
    EXPECT_FALSE(ReadHistoryFile(m_strPath, &lines, &strProblem));
    // rfind at position 0 returns 0 only when strProblem starts with the prefix, so only the start
    // is fixed and the system's reason after it may vary.
    EXPECT_EQ(strProblem.rfind("cannot read history file " + m_strPath + ": ", 0), 0u)
        << strProblem;
    strProblem.clear();
    EXPECT_FALSE(AddToHistoryFile(m_strPath, "status", &strProblem));
    EXPECT_EQ(strProblem.rfind("cannot write history file " + m_strPath + ": ", 0), 0u)
        << strProblem;

    // A regular file inside the folder now standing at m_strPath, used as a path part that cannot
    // become a folder.
    const std::string strBlocked = m_strFolder + "/state/tavrel/history/file";
    std::ofstream(strBlocked) << "a file, not a folder\n";
    strProblem.clear();
    EXPECT_FALSE(AddToHistoryFile(strBlocked + "/tavrel/history", "status", &strProblem));
    // The message names the first folder that could not be made, strBlocked + "/tavrel", not the
    // file path.
    EXPECT_EQ(strProblem.rfind("cannot make history folder " + strBlocked + "/tavrel: ", 0), 0u)
        << strProblem;
}

// Two sessions adding lines at the same moment: each change must see the other's, so neither
// loses a line, and no temporary file is left behind.
TEST_F(HistoryFileTest, SessionsWritingAtOnceLoseNoLine) {
    constexpr int LINES_EACH = 100;
    std::atomic<int> ready{0};
    auto session = [this, &ready](const std::string& strName) {
        ++ready;
        // Spins until both threads have arrived so their adds overlap instead of one session
        // finishing first.
        while (ready.load() < 2) {
        }
        for (int i = 0; i < LINES_EACH; ++i) {
            std::string strProblem;
            EXPECT_TRUE(AddToHistoryFile(m_strPath, strName + std::to_string(i), &strProblem))
                << strProblem;
        }
    };
    std::thread first(session, "first ");
    std::thread second(session, "second ");
    first.join();
    second.join();

    Strings lines = Read();
    // Names differ, so no line repeats the one before it, and 200 stays under the kept limit, so
    // no line may be dropped.
    ASSERT_EQ(lines.size(), 2u * LINES_EACH);
    for (const std::string strName : {"first ", "second "}) {
        int nNext = 0;
        for (const std::string& strLine : lines) {
            // Each session's lines must keep their own order, however the two sessions
            // interleaved.
            if (strLine.rfind(strName, 0) == 0) {
                EXPECT_EQ(strLine, strName + std::to_string(nNext++)) << "out of order";
            }
        }
        EXPECT_EQ(nNext, LINES_EACH) << strName;
    }
    auto entries = std::filesystem::directory_iterator(m_strFolder + "/state/tavrel");
    // A single entry in the folder means no temporary file was left behind.
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1) << "nothing but the history file";
}

} // namespace
