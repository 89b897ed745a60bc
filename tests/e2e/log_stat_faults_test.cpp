// novex-log when the log cannot be looked at (stat or fstat fails, forced by the fault shim):
// the commands that count a date's year back from the log's file time say so, with status 2, and
// print no month of a year they could not know; an import that cannot look at the open log
// says so and leaves it as it was. A command that needs no year reads the log as ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"

namespace novex {
namespace {

using testing::run_novex_log;

TEST(LogStatFaults, ALogThatCannotBeLookedAtIsSaidSoAndLeftAsItWas) {
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form()});  // dated MAR 5: no year
    const std::string log = testing::read_bytes("NOVEX.TXT");
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "station = W1AW\n");
    testing::write_bytes("in.txt",
                         "NR 9 W KB1XYZ 24 HARTFORD CT 0930Z JAN 2\r\nFRED BLOGGS\r\n"
                         "BT\r\nHELLO THERE\r\nBT\r\nANN\r\nAR\r\n");
    const std::string unreadable = "novex-log: cannot look at the log " +
                                   (std::filesystem::current_path() / "NOVEX.TXT").string() +
                                   ": Input/output error\n";
    struct Case {
        std::vector<std::string> args;
        std::string rule;
        int status;
        std::string err;  // the end of standard error
    };
    const Case cases[] = {
        {{"stats"}, "stat-eio=NOVEX.TXT", 2, unreadable},
        {{"report"}, "stat-eio=NOVEX.TXT", 2, unreadable},
        {{"winlink", "--since", "2026-01-01", "--to", "N0AAA", "42"},
         "stat-eio=NOVEX.TXT",
         2,
         unreadable},
        {{"list"}, "stat-eio=NOVEX.TXT", 0, ""},
        {{"import", "in.txt"}, "fstat-eio=NOVEX.TXT", 2, ": Input/output error\n"},
    };
    for (const Case& c : cases) {
        const auto run = run_novex_log(
            c.args, {"LANG=C.UTF-8", "LD_PRELOAD=" + std::string(NOVEX_FAULT_SHIM),
                     "NOVEX_FAULT_SHIM=" + c.rule, "ASAN_OPTIONS=verify_asan_link_order=0"});
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_TRUE(run.err.ends_with(c.err) &&
                    run.err.starts_with("novex-log: ") == !c.err.empty())
            << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.out.empty(), c.status != 0) << c.args[0] << ": " << run.out;
        EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), log) << c.args[0];
    }
}

}  // namespace
}  // namespace novex
