// Output channels on the real file system: a scratch directory as C:'s current directory, the
// rest of the machine fakes. Files are compared whole, byte for byte.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "console/console.h"
#include "console/testing/fakes.h"
#include "platform/files/dos_file_system.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/screen_compare.h"

namespace novex {
namespace {

using testing::read_bytes;
using ::testing::StartsWith;
using testing::write_bytes;

using Items = std::initializer_list<std::pair<Text, PrintEnd>>;

struct Rig {
    testing::ScratchWorkDir dir;
    DosFileSystem dos;
    testing::FakeMachine fake;
    Console console;

    // Reports go to the redirected standard output, so that an end never waits for a key.
    explicit Rig(DosVersion version = DosVersion{}) : console(machine_on(fake, dos)) {
        fake.system.out_redirected = true;
        fake.system.version = version;
        console.start_up();
    }
    static Machine machine_on(testing::FakeMachine& fake, FileSystem& files) {
        fake.files = &files;
        return fake.machine();
    }

    void line(int channel, Items items) {
        console.select_channel(channel);
        for (const auto& [text, end] : items) console.print_text(text, end);
    }
    // Runs what must end the program and gives back what the end wrote.
    std::string end_of(const std::function<void()>& action) {
        try {
            action();
        } catch (const ProgramExit&) {
            return fake.system.stdout_bytes;
        }
        ADD_FAILURE() << "the program went on";
        return {};
    }
    std::string file(const std::string& name) const { return read_bytes(dir / name); }
};

std::string report(const std::string& text) {
    return "\r\n" + text + " in module NOVEX93  at ";
}

TEST(Channels, OutputCutsTheEarlierContentOnlyWhenItsDataFirstReachesTheFile) {
    Rig rig;
    write_bytes(rig.dir / "42", "EARLIER CONTENT, LONGER THAN WHAT FOLLOWS\r\n");
    rig.console.open_output("42", 2, OpenMode::Output);
    rig.line(2, {{"HI", PrintEnd::NewLine}});
    EXPECT_EQ(rig.file("42"), "EARLIER CONTENT, LONGER THAN WHAT FOLLOWS\r\n");

    // The 512-byte buffer goes out as a whole before the next byte is added.
    const Text long_line(600, 'x');
    rig.line(2, {{long_line, PrintEnd::NewLine}});
    EXPECT_EQ(rig.file("42"), ("HI\r\n" + long_line).substr(0, 512));

    rig.console.close_channel(2);
    EXPECT_EQ(rig.file("42"), "HI\r\n" + long_line + "\r\n");
}

TEST(Channels, OutputThroughWhichNothingWasWrittenLeavesAnEmptyFileAndCreatesUpperCase) {
    Rig rig;
    write_bytes(rig.dir / "OLD", "EARLIER\r\n");
    rig.console.open_output("old", 1, OpenMode::Output);
    rig.console.open_output("new.txt", 2, OpenMode::Output);
    rig.console.close_channel(1);
    rig.console.close_channel(2);
    EXPECT_EQ(rig.file("OLD"), "");
    EXPECT_TRUE(std::filesystem::exists(rig.dir / "NEW.TXT"));
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "new.txt"));
    EXPECT_EQ(rig.file("NEW.TXT"), "");
}

TEST(Channels, ZonesCountAnEightBitColumnAndLinesAreNeverBroken) {
    Rig rig;
    rig.console.open_output("ZONES", 1, OpenMode::Output);
    const Items lines[] = {
        {{"ABCDEFGHIJK", PrintEnd::NextZone}, {"X", PrintEnd::NewLine}},
        {{"ABCDEFGHIJKLMN", PrintEnd::NextZone}, {"X", PrintEnd::NewLine}},
        {{"", PrintEnd::NextZone}, {"X", PrintEnd::NewLine}},
        {{"A", PrintEnd::NextZone}, {"B", PrintEnd::NextZone}, {"C", PrintEnd::NewLine}},
        {{Text(256, 'w'), PrintEnd::NextZone}, {"X", PrintEnd::NewLine}},
        {{"AB\rC", PrintEnd::NextZone}, {"X", PrintEnd::NewLine}},
        {{"\a\tA", PrintEnd::NextZone}, {"X", PrintEnd::NewLine}},
        {{Text(300, 'L'), PrintEnd::NewLine}},
        {{"", PrintEnd::NewLine}},
    };
    for (const Items& items : lines) rig.line(1, items);
    // After the line's NewLine, print_text is on the screen again.
    rig.console.locate(3, 1);
    rig.console.print_text("SCREEN", PrintEnd::Stay);
    rig.console.close_channel(1);

    const std::string b14(14, ' ');
    EXPECT_EQ(rig.file("ZONES"),
              "ABCDEFGHIJK   X\r\n"
              "ABCDEFGHIJKLMN" +
                  b14 + "X\r\n" + b14 +
                  "X\r\n"
                  "A" +
                  std::string(13, ' ') + "B" + std::string(13, ' ') + "C\r\n" + Text(256, 'w') +
                  b14 +
                  "X\r\n"
                  "AB\rC" +
                  std::string(13, ' ') +
                  "X\r\n"
                  "\a\tA" +
                  std::string(13, ' ') + "X\r\n" + Text(300, 'L') + "\r\n\r\n");
    EXPECT_EQ(testing::row_text(rig.console.screen(), 3).substr(0, 6), "SCREEN");
}

TEST(Channels, AppendWritesFromTheFirstEndOfFileMarkAmongTheLast128BytesElseAtTheEnd) {
    struct AppendCase {
        const char* label;
        std::optional<std::string> before;
        std::string after;
    };
    const std::string a10(10, 'A');
    const AppendCase cases[] = {
        {"missing file", std::nullopt, "NEW\r\n"},
        {"empty file", "", "NEW\r\n"},
        {"no mark", "OLD\r\n", "OLD\r\nNEW\r\n"},
        {"two marks, written over from the first", "OLD\x1A\x1AZZZZZZZZ", "OLDNEW\r\nZZZZZ"},
        {"mark 128 bytes from the end", a10 + "\x1A" + Text(127, 'B'),
         a10 + "NEW\r\n" + Text(123, 'B')},
        {"mark 129 bytes from the end, kept", a10 + "\x1A" + Text(128, 'B'),
         a10 + "\x1A" + Text(128, 'B') + "NEW\r\n"},
    };
    Rig rig;
    int n = 0;
    for (const AppendCase& c : cases) {
        const std::string name = "LOG" + std::to_string(++n);
        if (c.before) write_bytes(rig.dir / name, *c.before);
        rig.console.open_output(name, 1, OpenMode::Append);
        rig.line(1, {{"NEW", PrintEnd::NewLine}});
        rig.console.close_channel(1);
        EXPECT_EQ(rig.file(name), c.after) << c.label;
    }
}

TEST(Channels, OneFileIsNeverOpenOnTwoChannelsWhateverNameReachesIt) {
    // The scratch directory's own name has small letters: the path through it is upper-cased.
    const auto through_parent = [](const Rig& rig) {
        return "..\\" + rig.dir.path().filename().string() + "\\42";
    };
    const std::function<std::string(const Rig&)> second_names[] = {
        [](const Rig&) { return std::string("42"); }, through_parent,
        [](const Rig& rig) { return "C:" + rig.dir.path().string() + "/42"; },
        [](const Rig&) { return std::string("LINK"); },  // a symbolic link to 42
    };
    for (const auto& second : second_names) {
        Rig rig;
        write_bytes(rig.dir / "42", "EARLIER\r\n");
        std::filesystem::create_symlink(rig.dir / "42", rig.dir / "LINK");
        rig.console.open_output("42", 2, OpenMode::Output);
        const std::string name = second(rig);
        EXPECT_THAT(rig.end_of([&] { rig.console.open_output(name, 1, OpenMode::Append); }),
                    StartsWith(report("File already open")))
            << name;
        // The end leaves the file that nothing reached as it was.
        EXPECT_EQ(rig.file("42"), "EARLIER\r\n") << name;
    }
}

TEST(Channels, FailuresEndTheProgramWithTheirTexts) {
    struct FailureCase {
        const char* label;
        std::function<void(Rig&)> action;
        std::string text;
    };
    const auto open = [](const Text& name, int channel, OpenMode mode) {
        return [=](Rig& rig) { rig.console.open_output(name, channel, mode); };
    };
    const FailureCase cases[] = {
        {"empty name", open("", 1, OpenMode::Output), "Bad file name or number"},
        {"channel 0", open("A", 0, OpenMode::Output), "Bad file name or number"},
        {"channel 256", open("A", 256, OpenMode::Append), "Bad file name or number"},
        {"select a closed channel", [](Rig& r) { r.console.select_channel(3); },
         "Bad file name or number"},
        {"select channel 0", [](Rig& r) { r.console.select_channel(0); },
         "Bad file name or number"},
        {"channel in use",
         [](Rig& r) {
             r.console.open_output("A", 1, OpenMode::Output);
             r.console.open_output("B", 1, OpenMode::Output);
         },
         "File already open"},
        {"forbidden character", open("12+3", 1, OpenMode::Output), "Bad file name"},
        {"drive that does not exist", open("a:42", 1, OpenMode::Output), "Device unavailable"},
        {"missing directory", open("X\\42", 1, OpenMode::Output), "Path not found"},
        {"a file used as a directory",
         [](Rig& r) {
             write_bytes(r.dir / "F", "");
             r.console.open_output("F\\42", 1, OpenMode::Output);
         },
         "Path not found"},
        {"a directory as the name (Output)",
         [](Rig& r) {
             std::filesystem::create_directory(r.dir / "SUB");
             r.console.open_output("sub", 1, OpenMode::Output);
         },
         "Path/File access error"},
        {"a directory as the name (Append)",
         [](Rig& r) {
             std::filesystem::create_directory(r.dir / "sub");
             r.console.open_output("SUB", 1, OpenMode::Append);
         },
         "Path/File access error"},
        {"the current directory itself", open("C:", 1, OpenMode::Append), "Path/File access error"},
        {"KYBD", open("KYBD:", 1, OpenMode::Output), "Bad file mode"},
        {"PIPE", open("pipe:", 1, OpenMode::Output), "Device unavailable"},
        {"SCRN for Append", open("SCRN:", 1, OpenMode::Append), "Bad file mode"},
        {"CONS for Append", open("CONS:", 1, OpenMode::Append), "Bad file mode"},
        {"LPT1 for Append", open("LPT1:", 1, OpenMode::Append), "Bad file mode"},
        {"bad serial settings", open("COM1:9601,N,8,1", 1, OpenMode::Output), "Bad file name"},
    };
    for (const FailureCase& c : cases) {
        Rig rig;
        EXPECT_THAT(rig.end_of([&] { c.action(rig); }), StartsWith(report(c.text))) << c.label;
    }

    Rig dos_2{DosVersion{2, 10}};
    EXPECT_THAT(dos_2.end_of([&] { dos_2.console.open_output("LOG", 1, OpenMode::Append); }),
                StartsWith(report("Advanced feature unavailable")));
    EXPECT_FALSE(std::filesystem::exists(dos_2.dir / "LOG"));
}

TEST(Channels, ClosingAChannelThatIsNotOpenDoesNothing) {
    Rig rig;
    rig.console.close_channel(1);
    rig.console.close_channel(0);
    rig.console.close_channel(300);
    rig.console.open_output("A", 1, OpenMode::Output);
    rig.line(1, {{"A", PrintEnd::NewLine}});
    rig.console.close_channel(1);
    rig.console.close_channel(1);
    EXPECT_EQ(rig.file("A"), "A\r\n");
    EXPECT_EQ(rig.fake.system.stdout_bytes, "");
}

// Output files keep what reached them at any end; an appended record is whole or not at all,
// so an end other than the orderly one takes it out of the log again.
TEST(Channels, EveryEndWritesOutOutputButOnlyTheOrderlyEndEmptiesAFileOrKeepsAnAppendedRecord) {
    struct EndCase {
        const char* label;
        std::function<void(Console&)> end;
        std::string copy_after;
        std::string log_after;
    };
    const EndCase cases[] = {
        {"fatal error", [](Console& c) { c.select_channel(9); }, "EARLIER\r\n", "OLD\r\n"},
        {"break", [](Console& c) { c.end_by_break(); }, "EARLIER\r\n", "OLD\r\n"},
        {"signal", [](Console& c) { c.end_by_signal(); }, "EARLIER\r\n", "OLD\r\n"},
        {"short report", [](Console& c) { c.short_report("Far heap corrupt"); }, "EARLIER\r\n",
         "OLD\r\n"},
        {"end_program", [](Console& c) { c.end_program(); }, "", "OLD\r\nLINE\r\n"},
    };
    for (const EndCase& c : cases) {
        Rig rig;
        write_bytes(rig.dir / "COPY", "EARLIER\r\n");
        write_bytes(rig.dir / "LOG", "OLD\r\n");
        write_bytes(rig.dir / "BIG", "EARLIER\r\n");
        rig.console.open_output("COPY", 2, OpenMode::Output);
        rig.console.open_output("LOG", 1, OpenMode::Append);
        rig.console.open_output("BIG", 3, OpenMode::Output);
        rig.line(1, {{"LINE", PrintEnd::NewLine}});
        rig.line(3, {{Text(600, 'b'), PrintEnd::NewLine}});
        rig.end_of([&] { c.end(rig.console); });
        EXPECT_EQ(rig.file("COPY"), c.copy_after) << c.label;
        EXPECT_EQ(rig.file("LOG"), c.log_after) << c.label;
        EXPECT_EQ(rig.file("BIG"), Text(600, 'b') + "\r\n") << c.label;
    }
}

// A record that fails part-way leaves the log as it was, also where it had overwritten an
// end-of-file tail and where the part written had already reached the disk.
TEST(Channels, AnAppendThatFailsPartWayPutsTheLogBackByteForByte) {
    Rig rig;
    if (const std::string why = rig.dir.mount_tmpfs("small", 8192); !why.empty())
        GTEST_SKIP() << "no tmpfs: " << why;
    const std::string before = "EARLIER\r\n\x1aTAIL AFTER THE MARK\x1a";
    write_bytes(rig.dir / "small/LOG", before);
    write_bytes(rig.dir / "small/FILL", std::string(4096, 'f'));
    rig.console.open_output("SMALL\\LOG", 1, OpenMode::Append);
    const std::string report = rig.end_of([&] {
        for (int i = 0; i < 100; ++i) rig.line(1, {{Text(70, 'x'), PrintEnd::NewLine}});
        rig.console.close_channel(1);
    });
    EXPECT_THAT(report, ::testing::StartsWith("\r\nDisk full in module"));
    EXPECT_EQ(rig.file("small/LOG"), before);
}

TEST(Channels, NulTakesEverythingInAnyDirectoryAndWithAnyExtension) {
    Rig rig;
    rig.console.open_output("nul", 1, OpenMode::Output);
    rig.console.open_output("SUB\\NUL.TXT", 2, OpenMode::Append);
    rig.line(1, {{"GONE", PrintEnd::NewLine}});
    rig.line(2, {{"GONE", PrintEnd::NewLine}});
    rig.console.close_channel(1);
    rig.console.close_channel(2);
    EXPECT_TRUE(std::filesystem::is_empty(rig.dir.path()));
}

TEST(Channels, ScrnPrintsOnTheScreenAndConsOnStandardOutput) {
    Rig rig;
    rig.console.clear_screen();
    rig.console.locate(3, 1);
    rig.console.open_output("scrn:", 1, OpenMode::Output);
    rig.console.open_output("CONS:", 2, OpenMode::Output);
    rig.line(1, {{"AB", PrintEnd::NextZone}, {"C", PrintEnd::NewLine}});
    rig.line(2, {{"AB", PrintEnd::NextZone}, {"C", PrintEnd::NewLine}});
    rig.console.print_text("D", PrintEnd::Stay);
    rig.console.close_channel(1);
    rig.console.close_channel(2);

    testing::ExpectedScreen e;
    e.text(3, 1, "AB", 0x07).text(3, 15, "C", 0x07).text(4, 1, "D", 0x07);
    EXPECT_TRUE(testing::SameCells(rig.console.screen(), e.s));
    EXPECT_EQ(rig.fake.system.stdout_bytes, "AB" + std::string(12, ' ') + "C\r\n");
}

// Everything the master side of a pseudo-terminal receives within a few seconds, up to `n` bytes.
std::string read_master(int master, size_t n) {
    std::string got;
    char buf[256];
    while (got.size() < n) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        const ssize_t r = ::read(master, buf, sizeof buf);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

TEST(Channels, ACharacterDeviceReachedThroughItsPathGetsEachLineAtOnceUntranslated) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    // Kept open so that the terminal's modes can be looked at; it starts with output processing.
    const int watcher = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watcher, 0);
    const auto output_processing = [&] {
        termios t{};
        ::tcgetattr(watcher, &t);
        return (t.c_oflag & OPOST) != 0;
    };
    ASSERT_TRUE(output_processing());

    Rig rig;
    std::string dos_name = slave;
    for (char& c : dos_name) c = c == '/' ? '\\' : c;
    rig.console.open_output(dos_name, 1, OpenMode::Output);
    EXPECT_FALSE(output_processing());
    rig.line(1, {{"HELLO", PrintEnd::NextZone}, {"X", PrintEnd::NewLine}});
    const std::string first = "HELLO" + std::string(9, ' ') + "X\r\n";
    EXPECT_EQ(read_master(master, first.size()), first);
    rig.line(1, {{"LINE2", PrintEnd::NewLine}});
    rig.console.close_channel(1);
    EXPECT_EQ(read_master(master, 7), "LINE2\r\n");
    EXPECT_TRUE(output_processing());
    ::close(watcher);
    ::close(master);
}

}  // namespace
}  // namespace novex
