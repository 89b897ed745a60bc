// The printer through a real CUPS scheduler of the test's own, with a queue that captures jobs.
#include "platform/files/print_spooler.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files/dos_file_system.h"
#include "platform/testing/scratch_dir.h"
#include "tests/cups/cups_scheduler.h"

namespace novex {
namespace {

TEST(PrintSpooler, JobsReachTheDefaultDestinationByteForByteAndAnEmptyOneIsNoJob) {
    testing::ScratchWorkDir dir;
    testing::CupsScheduler cups(dir / "cups");
    if (!cups.running()) GTEST_SKIP() << "no CUPS scheduler for the test: " << cups.failure();
    cups.export_environment();

    DosFileSystem files;
    std::unique_ptr<File> printer;
    // Opened and closed with nothing written: lp is never started.
    ASSERT_EQ(files.open("C:\\ANYWHERE\\PRN", OpenMode::Output, printer), ErrorCode::None);
    EXPECT_TRUE(printer->is_char_device());
    EXPECT_EQ(printer->close(), ErrorCode::None);

    std::string all_codes;
    for (int c = 0; c < 256; ++c) all_codes += static_cast<char>(c);
    const std::string first = "HELLO PRINTER\r\n" + all_codes + "\x1A\r\n";
    ASSERT_EQ(files.open("C:\\prn.txt", OpenMode::Append, printer), ErrorCode::None);
    EXPECT_EQ(printer->write(first.substr(0, 10)), ErrorCode::None);
    EXPECT_EQ(printer->write(first.substr(10)), ErrorCode::None);
    EXPECT_EQ(printer->close(), ErrorCode::None);

    const std::string second = "SECOND JOB ON LPT1:\r\n";
    ASSERT_EQ(files.open_device(DeviceName::Lpt1, "", printer), ErrorCode::None);
    EXPECT_EQ(printer->write(second), ErrorCode::None);
    EXPECT_EQ(printer->close(), ErrorCode::None);

    const std::vector<std::string> jobs = cups.wait_for_jobs(2, 60);
    ASSERT_EQ(jobs.size(), 2u) << cups.log();
    EXPECT_EQ(jobs[0], first);
    EXPECT_EQ(jobs[1], second);
}

TEST(PrintSpooler, ASpoolerThatCannotTakeTheJobIsADeviceFault) {
    testing::ScratchDir dir;
    ::setenv("CUPS_SERVER", (dir / "no-scheduler.sock").c_str(), 1);
    ::setenv("PRINTER", "capture", 1);
    PrintSpoolerFile printer;
    // lp may already have gone when the bytes arrive; either way the job is refused.
    const ErrorCode wrote = printer.write("LOST\r\n");
    const ErrorCode closed = printer.close();
    EXPECT_TRUE(wrote == ErrorCode::DeviceFault || closed == ErrorCode::DeviceFault)
        << static_cast<int>(wrote) << " " << static_cast<int>(closed);
}

TEST(PrintSpooler, NoSpoolerProgramIsDeviceUnavailable) {
    testing::ScratchDir empty;
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", empty.path().c_str(), 1);
    PrintSpoolerFile printer;
    EXPECT_EQ(printer.write("LOST\r\n"), ErrorCode::DeviceUnavailable);
    EXPECT_EQ(printer.close(), ErrorCode::None);
    ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace novex
