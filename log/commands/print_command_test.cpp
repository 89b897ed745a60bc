// print through a real CUPS scheduler: the job holds the record's bytes as stored.
#include <gtest/gtest.h>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"
#include "record/message_record.h"
#include "tests/cups/cups_scheduler.h"

namespace novex {
namespace {

TEST(LogPrint, OneRecordReachesThePrinterAsStored) {
    testing::ScratchWorkDir dir;
    testing::CupsScheduler cups(dir / "cups");
    if (!cups.running()) GTEST_SKIP() << "no CUPS scheduler for the test: " << cups.failure();
    MessageForm second = testing::worked_example_form();
    second.message_number = "43";
    second.to = "\xDB\x01 CAF\x82";
    testing::write_messages({testing::worked_example_form(), second});
    const std::string log = testing::read_bytes("NOVEX.TXT");
    const size_t first_length = format_message_record(testing::worked_example_form()).size();

    std::vector<std::string> env = cups.environment();
    env.push_back("LANG=C.UTF-8");
    const auto run = testing::run_novex_log({"print", "43"}, env);
    EXPECT_EQ(run.out, "record #2 sent to the printer\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> jobs = cups.wait_for_jobs(1, 30);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], log.substr(first_length));

    // lp's own reason follows the report, whether the destination is unknown or none is set.
    struct Refusal {
        std::vector<std::string> env;
        std::string reason;
    };
    const Refusal refusals[] = {
        {{"CUPS_SERVER=" + cups.socket(), "PRINTER=nowhere", "LPDEST=nowhere"},
         "lp: Error - LPDEST environment variable names default destination that does not "
         "exist."},
        {{"CUPS_SERVER=" + cups.socket() + "-none"}, "lp: Error - No default destination."},
    };
    for (const Refusal& r : refusals) {
        const auto refused = testing::run_novex_log({"print", "#1"}, r.env);
        EXPECT_EQ(refused.err,
                  "novex-log: print: Device fault (the print spooler lp refused the job): " +
                      r.reason + "\n");
        EXPECT_EQ(refused.status, 2);
    }
}

TEST(LogPrint, TheFormReachesThePrinterAsItsPdf) {
    testing::ScratchWorkDir dir;
    testing::CupsScheduler cups(dir / "cups");
    if (!cups.running()) GTEST_SKIP() << "no CUPS scheduler for the test: " << cups.failure();
    testing::write_messages({testing::worked_example_form()});
    // The worked example's call is the station's: its message is the station's own traffic.
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "station = N0ORIG\n");
    std::vector<std::string> env = cups.environment();
    env.push_back("LANG=C.UTF-8");
    const auto run =
        testing::run_novex_log({"--origin", "NEWINGTON CT", "print", "--form", "42"}, env);
    EXPECT_EQ(run.out, "record #1 sent to the printer as a form\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> jobs = cups.wait_for_jobs(1, 30);
    ASSERT_EQ(jobs.size(), 1u);
    // The job is the form itself: a PDF whose text is the radiogram's.
    EXPECT_TRUE(jobs[0].starts_with("%PDF-1.")) << jobs[0].substr(0, 16);
    testing::write_bytes("job.pdf", jobs[0]);
    ASSERT_EQ(std::system("pdftotext -layout job.pdf job.txt"), 0);
    const std::string text = testing::read_bytes("job.txt");
    for (const char* field : {"NEWINGTON CT", "PAT SAMPLE", "HAPPY", "SAMPLE CLUB"})
        EXPECT_NE(text.find(field), std::string::npos) << field << " in\n" << text;
}

}  // namespace
}  // namespace novex
