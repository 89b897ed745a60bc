// The interpreter's last folder, both ends: only an absolute path of an existing folder, ended by
// its NUL, moves the editor; the interpreter's end takes its variable out of the environment and
// keeps its descriptor from the programs it starts.
#include "platform/process/folder_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace novex {
namespace {

namespace fs = std::filesystem;

TEST(FolderReport, OnlyAnAbsolutePathOfAnExistingFolderMovesTheEditor) {
    testing::ScratchWorkDir dir;
    const fs::path start = fs::current_path();
    fs::create_directory(start / "Sub");
    std::ofstream(start / "file") << "x";
    const std::string sub = (start / "Sub").string();
    struct Case {
        std::string report;
        bool moves;
    };
    const std::vector<Case> cases = {
        {sub + std::string(1, '\0'), true},
        {sub, false},                                               // not ended
        {"Sub" + std::string(1, '\0'), false},                      // relative
        {(start / "file").string() + std::string(1, '\0'), false},  // not a folder
        {(start / "gone").string() + std::string(1, '\0'), false},
        {sub + std::string(1, '\0') + "/" + std::string(1, '\0'), false},  // two paths
        {"", false},
    };
    for (const Case& c : cases) {
        fs::current_path(start);
        FolderReportPipe pipe;
        ASSERT_TRUE(pipe.ready());
        EXPECT_EQ(pipe.environment_entry(), "NOVEX_FOLDER_FD=" + std::to_string(pipe.child_end()));
        ASSERT_EQ(::write(pipe.child_end(), c.report.data(), c.report.size()),
                  static_cast<ssize_t>(c.report.size()));
        pipe.close_child_end();
        EXPECT_EQ(pipe.follow(), c.moves) << c.report;
        EXPECT_EQ(fs::current_path(), c.moves ? fs::path(sub) : start) << c.report;
    }
    fs::current_path(start);
}

TEST(FolderReport, TheInterpreterReportsItsFolderOnlyThroughAPipeNamedByTheVariable) {
    testing::ScratchWorkDir dir;
    const fs::path start = fs::current_path();
    {
        FolderReportPipe pipe;
        ::setenv("NOVEX_FOLDER_FD", std::to_string(pipe.child_end()).c_str(), 1);
        FolderReporter reporter = FolderReporter::from_environment();
        EXPECT_EQ(std::getenv("NOVEX_FOLDER_FD"), nullptr);
        EXPECT_EQ(::fcntl(pipe.child_end(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        fs::create_directory(start / "there");
        fs::current_path(start / "there");
        reporter.report();
        fs::current_path(start);
        EXPECT_TRUE(pipe.follow());
        EXPECT_EQ(fs::current_path(), start / "there");
        fs::current_path(start);
    }
    // A value that is no number, a standard stream, or a descriptor that is no pipe: nothing.
    const int file = ::open((start / "plain").c_str(), O_RDWR | O_CREAT, 0600);
    for (const std::string& value : std::vector<std::string>{"x", "1", "", std::to_string(file)}) {
        ::setenv("NOVEX_FOLDER_FD", value.c_str(), 1);
        FolderReporter reporter = FolderReporter::from_environment();
        EXPECT_EQ(std::getenv("NOVEX_FOLDER_FD"), nullptr) << value;
        reporter.report();
    }
    EXPECT_EQ(fs::file_size(start / "plain"), 0u);
    ::close(file);
}

}  // namespace
}  // namespace novex
