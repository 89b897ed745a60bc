// novex-log writing onto a file system that takes nothing and reports nothing (every write
// returns 0, forced by the fault shim): each of its writes, to a file made whole or to standard
// output, says there is no room, with status 2, and leaves no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"

namespace novex {
namespace {

namespace fs = std::filesystem;
using testing::run_novex_log;

TEST(LogWriteFaults, AWriteThatTakesNothingIsNoRoomLeftWhereverItIs) {
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form()});
    // The worked example's call is the station's: its message is the station's own traffic.
    fs::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "origin = NEWINGTON CT\nstation = N0ORIG\n");
    struct Case {
        std::vector<std::string> args;
        std::string file;  // the name the shim makes take nothing
        std::string err;
    };
    // run_novex_log collects standard output in a file named "out".
    const Case cases[] = {
        {{"list"}, "out", "novex-log: cannot write the output: No space left on device\n"},
        {{"show", "42"}, "out", "novex-log: cannot write the output: No space left on device\n"},
        {{"form", "42", "-o", "x.pdf"}, "x.pdf", "No space left on device\n"},
        {{"flmsg", "42", "-o", "x.m2s"}, "x.m2s", "No space left on device\n"},
    };
    for (const Case& c : cases) {
        const auto run =
            run_novex_log(c.args, {"LANG=C.UTF-8", "LD_PRELOAD=" + std::string(NOVEX_FAULT_SHIM),
                                   "NOVEX_FAULT_SHIM=zero-write=" + c.file,
                                   "ASAN_OPTIONS=verify_asan_link_order=0"});
        EXPECT_EQ(run.status, 2) << c.args[0];
        EXPECT_TRUE(run.err.ends_with(c.err)) << c.args[0] << ": " << run.err;
        if (c.file != "out") {
            EXPECT_FALSE(fs::exists(c.file)) << c.file;
        }
        for (const auto& entry : fs::directory_iterator("."))
            EXPECT_FALSE(entry.path().filename().string().starts_with(c.file + "."))
                << entry.path() << " left behind";
    }
}

}  // namespace
}  // namespace novex
