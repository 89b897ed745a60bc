// The message files on the real file system: a scratch directory is the current directory; the
// log and the copy are compared whole, byte for byte, and every fault leaves what was there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "console/testing/fakes.h"
#include "editor/editor.h"
#include "platform/files/dos_file_system.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/screen_compare.h"
#include "record/message_record.h"
#include "record/testing/message_writer.h"
#include "record/testing/record_fixtures.h"
#include "record/testing/worked_example.h"

namespace novex {
namespace {

using testing::read_bytes;
using ::testing::StartsWith;
using testing::worked_example_form;
using testing::write_bytes;

struct Rig {
    testing::ScratchWorkDir dir;
    DosFileSystem dos;
    testing::FakeMachine fake;
    Console console;
    EditorState state;

    // As the text entry leaves it: 10 on 0, the cursor on row 22. Reports go to the redirected
    // standard output, so that an end never waits.
    explicit Rig(DosVersion version = DosVersion{}) : console(machine_on(fake, dos)) {
        fake.system.out_redirected = true;
        fake.system.version = version;
        console.start_up();
        console.set_colors(10, 0);
        console.clear_screen();
        console.locate(22, 1);
    }
    static Machine machine_on(testing::FakeMachine& fake, FileSystem& files) {
        fake.files = &files;
        return fake.machine();
    }
    void write(const MessageForm& form) {
        fake.keyboard.enter();
        write_message_files(console, state, form);
    }
    // Writes the message where that must end the program; gives back the report.
    std::string fault(const MessageForm& form) {
        try {
            write(form);
        } catch (const ProgramExit&) {
            return fake.system.stdout_bytes;
        }
        ADD_FAILURE() << "the message was written";
        return {};
    }
    std::string file(const std::string& name) const { return read_bytes(dir / name); }
};

std::string report(const std::string& text) {
    return "\r\n" + text + " in module NOVEX93  at ";
}

std::string blanks(size_t n) {
    return std::string(n, ' ');
}

// Each line ended by CR LF.
std::string lines(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& t : texts) out += t + "\r\n";
    return out;
}

// The worked example's record up to the message text, and its last line.
const std::string example_head = lines({
    std::string(78, '='),
    "YOUR CALL: N0CALL" + blanks(11) + " ORIGIN CALL: N0ORIG" + blanks(8) + " PRIORITY: ROUTINE" +
        blanks(10) + " HANDLE: HXG",
    "DATE: MAR 5" + blanks(3) + " UTC TIME: 1830Z" + blanks(12) + " MESSAGE NUMBER: 42",
    std::string(78, '='),
    "ADDRESS HEADER",
    blanks(75),
    "FROM: CLUB STATION" + blanks(10) + " FROM CALL: NONE",
    "TO: PAT SAMPLE",
    "Address: 12 ELM STREET",
    "Address: APT 3",
    "City: SPRINGFIELD",
    "State: IL",
    "Zip Code: 12345",
    "Telephone: (555)555-0100",
    "MESSAGE TXT",
    blanks(75),
});
const std::string example_tail = "BREAK TEXT" + blanks(4) + "SAMPLE CLUB\r\n";
const std::string example_text = "HAPPY BIRTHDAY FROM\r\nALL OF US\r\nEND\r\n";
const std::string example_log = example_head + example_text + "\r\n" + example_tail;
const std::string example_copy = example_head + example_text + example_tail;

TEST(MessageFiles, TheWorkedExampleByteForByteThenFilesWrittenAndTheEnterPrompt) {
    Rig rig;
    rig.write(worked_example_form());
    EXPECT_EQ(rig.file("NOVEX.TXT"), example_log);
    EXPECT_EQ(rig.file("42"), example_copy);

    testing::ExpectedScreen e(0x0A);
    e.text(5, 1, "Files written!", 0x0A).text(6, 1, "PRESS ENTER: ", 0x0A);
    EXPECT_TRUE(testing::SameCells(rig.console.screen(), e.s));
    EXPECT_EQ(rig.state.command, "");
}

TEST(MessageFiles, TheFormatterGivesTheWorkedExampleByteForByte) {
    EXPECT_EQ(format_message_record(worked_example_form()), example_log);
    EXPECT_EQ(format_message_record(worked_example_form(), RecordTarget::Copy), example_copy);
}

// The formatter against the writer through the channels, on forms where the zone rule's
// corners show: long fields past the 8-bit column, control codes, carriage returns, fields on a
// zone's edge, twelve lines, an END on the first line.
TEST(MessageFiles, TheFormatterGivesWhatTheWriterWritesOnEveryCorner) {
    std::vector<std::pair<const char*, MessageForm>> forms;
    MessageForm empty;
    empty.message_number = "1";
    forms.emplace_back("empty fields", empty);
    MessageForm long_fields = worked_example_form();
    long_fields.your_call = std::string(255, 'Y');
    long_fields.origin_call = std::string(244, 'O');
    long_fields.date = std::string(250, 'D');
    long_fields.from = std::string(255, '\xDB');
    long_fields.signature = std::string(255, 'S');
    forms.emplace_back("255 characters", long_fields);
    MessageForm controls = worked_example_form();
    controls.your_call =
        "A\x01\x1A\x7F\x10"
        "B";
    controls.priority = "R\rX";
    controls.utc_time = "12345678";
    controls.from = "\x80\xFE\xFF";
    controls.text_lines[2] = "NOT END";
    forms.emplace_back("control codes", controls);
    MessageForm edges = worked_example_form();
    edges.your_call = "ABC";  // "YOUR CALL: ABC" is 14 columns
    edges.date = std::string(8, 'M');
    for (Text& line : edges.text_lines) line = "TWELVE";
    forms.emplace_back("zone edges, twelve lines", edges);
    MessageForm first_end = worked_example_form();
    first_end.text_lines[0] = "END";
    forms.emplace_back("END first", first_end);

    for (const auto& [label, form] : forms) {
        Rig rig;
        rig.write(form);
        EXPECT_EQ(rig.file("NOVEX.TXT"), format_message_record(form)) << label;
        EXPECT_EQ(rig.file(form.message_number), format_message_record(form, RecordTarget::Copy))
            << label;
    }
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> folder_files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out[entry.path().filename().string()] = read_bytes(entry.path());
    return out;
}

// novex-log's tests write their logs with the test support's writer, not the editor's: it must
// leave a folder exactly as the editor's leaves it, names and bytes, from the same files before.
TEST(MessageFiles, TheTestSupportsWriterLeavesWhatTheEditorLeaves) {
    std::vector<MessageForm> probing;
    for (const auto& [label, form] : testing::probing_forms()) probing.push_back(form);
    std::vector<MessageForm> named;
    for (const char* number : {"LongNumber1", "ab.cdefg", "7", "Ab1"}) {
        MessageForm form = worked_example_form();
        form.message_number = number;
        named.push_back(form);
    }
    struct Case {
        const char* label;
        std::map<std::string, std::string> before;
        std::vector<MessageForm> forms;
    };
    const Case cases[] = {
        {"the probing forms into an empty folder", {}, probing},
        {"names cut and found in any case",
         {{"novex.txt", "EARLIER\r\n"}, {"longnumb", std::string(3000, 'X')}, {"ab1", "A"}},
         named},
        {"a log ending in end-of-file marks",
         {{"NOVEX.TXT", example_log + "\x1A\x1A"}},
         {worked_example_form()}},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> by_editor;
        {
            Rig rig;
            for (const auto& [name, bytes] : c.before) write_bytes(rig.dir / name, bytes);
            for (const MessageForm& form : c.forms) rig.write(form);
            by_editor = folder_files(rig.dir.path());
        }
        testing::ScratchWorkDir dir;
        for (const auto& [name, bytes] : c.before) write_bytes(dir / name, bytes);
        testing::write_messages(c.forms);
        EXPECT_EQ(folder_files(dir.path()), by_editor) << c.label;
        EXPECT_NE(by_editor, c.before) << c.label << ": the editor wrote nothing";
    }
}

TEST(MessageFiles, TheTextRuleKeepsEveryLineUpToEndOrTwelveAndTheLogAddsItsEmptyLine) {
    struct TextCase {
        const char* label;
        std::vector<Text> lines;
        std::string text;  // both files
        bool log_empty_line;
    };
    std::vector<Text> twelve;
    std::string twelve_text;
    for (int i = 1; i <= 12; ++i) {
        twelve.push_back("LINE " + std::to_string(i));
        twelve_text += "LINE " + std::to_string(i) + "\r\n";
    }
    std::vector<Text> twelve_with_gap = twelve;
    twelve_with_gap[5] = "";
    std::string gap_text = twelve_text;
    gap_text.replace(gap_text.find("LINE 6\r\n"), 8, "\r\n");
    const Text hundred(100, 'H');
    const TextCase cases[] = {
        {"END on line 1", {"END"}, "END\r\n", true},
        {"twelve lines", twelve, twelve_text, false},
        {"twelve lines, one of them empty", twelve_with_gap, gap_text, false},
        {"an empty first line", {"", "LATER", "END"}, "\r\nLATER\r\nEND\r\n", true},
        {"an empty line between typed lines", {"A", "", "B", "END"}, "A\r\n\r\nB\r\nEND\r\n", true},
        {"a 100-character line", {hundred, "END"}, hundred + "\r\nEND\r\n", true},
    };
    for (const TextCase& c : cases) {
        Rig rig;
        MessageForm form = worked_example_form();
        form.text_lines.fill("");
        for (size_t i = 0; i < c.lines.size(); ++i) form.text_lines[i] = c.lines[i];
        rig.write(form);
        EXPECT_EQ(rig.file("NOVEX.TXT"),
                  example_head + c.text + (c.log_empty_line ? "\r\n" : "") + example_tail)
            << c.label;
        EXPECT_EQ(rig.file("42"), example_head + c.text + example_tail) << c.label;
    }
}

TEST(MessageFiles, AHundredCharacterFieldStaysOnOneLineAndIsPaddedToTheNextZone) {
    Rig rig;
    MessageForm form = worked_example_form();
    form.your_call = Text(100, 'C');
    form.from = Text(100, 'F');
    rig.write(form);
    const std::string log = rig.file("NOVEX.TXT");
    // 11 + 100 = 111 characters: one blank to the zone at 112.
    EXPECT_NE(log.find("\r\nYOUR CALL: " + Text(100, 'C') + " " + " ORIGIN CALL: N0ORIG" +
                       blanks(8) + " PRIORITY: "),
              std::string::npos);
    // 6 + 100 = 106: six blanks to 112.
    EXPECT_NE(log.find("\r\nFROM: " + Text(100, 'F') + blanks(6) + " FROM CALL: NONE\r\n"),
              std::string::npos);
    EXPECT_EQ(rig.file("42"), log.substr(0, log.size() - example_tail.size() - 2) + example_tail);
}

TEST(MessageFiles, TwoMessagesWithOneNumberTheLogHoldsBothTheCopyTheSecond) {
    Rig rig;
    MessageForm second = worked_example_form();
    second.signature = "SECOND";
    rig.write(worked_example_form());
    rig.write(second);
    const std::string second_tail = "BREAK TEXT" + blanks(4) + "SECOND\r\n";
    EXPECT_EQ(rig.file("NOVEX.TXT"),
              example_log + example_head + example_text + "\r\n" + second_tail);
    EXPECT_EQ(rig.file("42"), example_head + example_text + second_tail);
}

TEST(MessageFiles, ExistingFilesAreFoundWhateverTheCaseOfTheirNames) {
    Rig rig;
    write_bytes(rig.dir / "novex.txt", "EARLIER LOG\r\n");
    write_bytes(rig.dir / "ab1", "EARLIER COPY\r\n");
    MessageForm form = worked_example_form();
    form.message_number = "AB1";
    rig.write(form);
    const std::string copy = rig.file("ab1");
    EXPECT_EQ(rig.file("novex.txt"), "EARLIER LOG\r\n" + copy.substr(0, copy.find(example_text)) +
                                         example_text + "\r\n" + example_tail);
    EXPECT_EQ(copy.find("EARLIER"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "NOVEX.TXT"));
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "AB1"));
}

TEST(MessageFiles, TheNulDeviceAsMessageNumberTakesTheCopy) {
    Rig rig;
    MessageForm form = worked_example_form();
    form.message_number = "NUL";
    rig.write(form);
    const std::string log = rig.file("NOVEX.TXT");
    EXPECT_THAT(log, StartsWith(example_head.substr(0, 100)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.dir.path()), {}), 1);
}

TEST(MessageFiles, TheLogNamedAsTheMessageNumberEndsTheProgramAndKeepsItsContent) {
    const std::function<Text(const Rig&)> names[] = {
        [](const Rig&) { return Text("NOVEX.TXT"); },
        [](const Rig&) { return Text("novex.txt"); },
        [](const Rig&) { return Text(".\\Novex.Txt"); },
        [](const Rig& r) { return "..\\" + r.dir.path().filename().string() + "\\NOVEX.TXT"; },
        [](const Rig& r) { return "C:" + r.dir.path().string() + "/novex.txt"; },
    };
    for (const auto& name : names) {
        Rig rig;
        write_bytes(rig.dir / "NOVEX.TXT", "EARLIER LOG\r\n");
        MessageForm form = worked_example_form();
        form.message_number = name(rig);
        EXPECT_THAT(rig.fault(form), StartsWith(report("File already open"))) << name(rig);
        EXPECT_EQ(rig.file("NOVEX.TXT"), "EARLIER LOG\r\n") << name(rig);
    }
}

TEST(MessageFiles, ALogThatCannotBeOpenedAfterTheCopyLeavesTheEarlierCopy) {
    struct LogCase {
        const char* label;
        DosVersion dos;
        bool log_is_directory;
        std::string text;
    };
    const LogCase cases[] = {
        {"no file sharing", DosVersion{2, 10}, false, "Advanced feature unavailable"},
        {"a directory named NOVEX.TXT", DosVersion{}, true, "Path/File access error"},
    };
    for (const LogCase& c : cases) {
        Rig rig(c.dos);
        write_bytes(rig.dir / "42", "EARLIER COPY\r\n");
        if (c.log_is_directory) std::filesystem::create_directory(rig.dir / "NOVEX.TXT");
        EXPECT_THAT(rig.fault(worked_example_form()), StartsWith(report(c.text))) << c.label;
        EXPECT_EQ(rig.file("42"), "EARLIER COPY\r\n") << c.label;
    }
}

TEST(MessageFiles, BadMessageNumbersEndTheProgramBeforeAnythingIsWritten) {
    struct NumberCase {
        Text number;
        std::string text;
    };
    const NumberCase cases[] = {
        {"", "Bad file name or number"},   {"12+3", "Bad file name"},
        {"A;B", "Bad file name"},          {"X*", "Bad file name"},
        {"1.2.3", "Bad file name"},        {"NOSUCH\\42", "Path not found"},
        {"SUB", "Path/File access error"},
    };
    for (const NumberCase& c : cases) {
        Rig rig;
        std::filesystem::create_directory(rig.dir / "SUB");
        write_bytes(rig.dir / "NOVEX.TXT", "EARLIER LOG\r\n");
        MessageForm form = worked_example_form();
        form.message_number = c.number;
        EXPECT_THAT(rig.fault(form), StartsWith(report(c.text))) << c.number;
        EXPECT_EQ(rig.file("NOVEX.TXT"), "EARLIER LOG\r\n") << c.number;
    }
}

// The log's record is whole or not at all: written in one piece at its close, it finds no room
// in the log's last page and is taken out again. The copy, whose page had room, is whole.
TEST(MessageFiles, AFullDiskEndsWithDiskFullAndTheLogAsItWas) {
    Rig rig;
    // Two pages: one for each file's earlier content, none to spare.
    if (std::string why = rig.dir.mount_tmpfs("disk", 8192); !why.empty())
        GTEST_SKIP() << "cannot mount a small tmpfs for the full disk (" << why << ")";
    std::filesystem::current_path(rig.dir / "disk");
    const std::string earlier_log(4000, 'L');
    write_bytes(rig.dir / "disk/NOVEX.TXT", earlier_log);
    write_bytes(rig.dir / "disk/42", "EARLIER COPY\r\n");

    EXPECT_THAT(rig.fault(worked_example_form()), StartsWith(report("Disk full")));
    EXPECT_EQ(read_bytes(rig.dir / "disk/NOVEX.TXT"), earlier_log);
    EXPECT_EQ(read_bytes(rig.dir / "disk/42"),
              format_message_record(worked_example_form(), RecordTarget::Copy));
}

TEST(MessageFiles, AReadOnlyDiskEndsWithPermissionDeniedAndTouchesNothing) {
    Rig rig;
    if (std::string why = rig.dir.mount_tmpfs("disk", 65536); !why.empty())
        GTEST_SKIP() << "cannot mount a tmpfs for the read-only disk (" << why << ")";
    write_bytes(rig.dir / "disk/NOVEX.TXT", "EARLIER LOG\r\n");
    write_bytes(rig.dir / "disk/42", "EARLIER COPY\r\n");
    ASSERT_EQ(rig.dir.remount_read_only("disk"), "");
    std::filesystem::current_path(rig.dir / "disk");

    EXPECT_THAT(rig.fault(worked_example_form()), StartsWith(report("Permission denied")));
    EXPECT_EQ(read_bytes(rig.dir / "disk/NOVEX.TXT"), "EARLIER LOG\r\n");
    EXPECT_EQ(read_bytes(rig.dir / "disk/42"), "EARLIER COPY\r\n");
}

}  // namespace
}  // namespace novex
