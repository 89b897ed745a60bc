// verify and the scanner under it on logs cut at every byte of a record: what follows the cut
// (the next message the editor appended, or the end of the log) is found whole, the cut record
// reported with its offsets, and nothing reported that is not there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"
#include "record/message_record.h"

namespace novex {
namespace {

using Kind = LogStretch::Kind;
using testing::worked_example_form;

std::vector<MessageForm> cut_forms() {
    MessageForm labels = worked_example_form();
    labels.your_call = "A ORIGIN CALL: B";
    labels.from = "FROM:  FROM CALL: ";
    labels.text_lines[0] = std::string(78, '=');
    labels.signature = "BREAK TEXT    " + std::string(3, '=');
    MessageForm twelve = worked_example_form();
    for (Text& line : twelve.text_lines) line = "TWELVE";
    return {labels, twelve};
}

TEST(VerifyCut, ARecordCutAtEveryByteIsReportedAndTheNextOneFoundWhole) {
    const std::string first = format_message_record(worked_example_form());
    MessageForm next_form = worked_example_form();
    next_form.message_number = "43";
    const std::string next = format_message_record(next_form);
    for (const MessageForm& form : cut_forms()) {
        const std::string cut_record = format_message_record(form);
        for (size_t k = 0; k <= cut_record.size(); ++k) {
            const std::string piece = cut_record.substr(0, k);
            const bool whole = k == 0 || k == cut_record.size();
            for (bool followed : {true, false}) {
                const std::string log = first + piece + (followed ? next : "");
                const auto got = testing::stretches_of(log);
                std::vector<std::tuple<Kind, uint64_t, uint64_t>> expected = {
                    {Kind::Record, 0, first.size()}};
                if (k > 0) {
                    expected.emplace_back(whole ? Kind::Record : Kind::Fragment, first.size(), k);
                }
                if (followed) expected.emplace_back(Kind::Record, first.size() + k, next.size());
                std::vector<std::tuple<Kind, uint64_t, uint64_t>> actual;
                for (const auto& s : got) {
                    // A piece shorter than a separator line is stray bytes, not a fragment.
                    const Kind kind =
                        s.kind == Kind::StrayBytes && k < 80 ? Kind::Fragment : s.kind;
                    actual.emplace_back(kind, s.offset, s.length);
                }
                ASSERT_EQ(actual, expected) << "cut at " << k << (followed ? ", followed" : "");
            }
        }
    }
}

TEST(VerifyCut, VerifyReportsTheStretchesWithTheirOffsetsAndFailsUnlessAllIsWhole) {
    testing::ScratchWorkDir dir;
    const std::string record = format_message_record(worked_example_form());
    testing::write_bytes("NOVEX.TXT", record + record.substr(0, 300) + record + "\x1A\x1A");
    const auto run = testing::run_novex_log({"verify"});
    const std::string a = std::to_string(record.size()), b = std::to_string(record.size() + 299);
    const std::string c = std::to_string(2 * record.size() + 300);
    EXPECT_EQ(run.out, "bytes " + a + " to " + b +
                           " (300 bytes): not a whole record (line 5: the line does not "
                           "match the record's layout)\n"
                           "bytes " +
                           c + " to " + std::to_string(2 * record.size() + 301) +
                           " (2 bytes): end-of-file marks\n"
                           "2 whole records, 2 stretches not whole (302 bytes)\n");
    EXPECT_EQ(run.status, 1);
}

TEST(VerifyCut, AFieldThatReadsTwoWaysIsNamedButTheRecordIsWhole) {
    testing::ScratchWorkDir dir;
    MessageForm form = worked_example_form();
    // "A" and its padding to the zone, then " ORIGIN CALL: ": also a your_call of its own.
    form.your_call = "A   ORIGIN CALL: B";
    testing::write_bytes("NOVEX.TXT", format_message_record(form));
    const auto run = testing::run_novex_log({"verify"});
    EXPECT_NE(run.out.find("record #1 is whole, but a header line can be read more than one way"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 0);
}

// verify --copies reads only regular files of the log's folder named as the editor names a
// copy: a pipe, a link, a folder or a name that leaves the folder is reported and never opened
// (a pipe opened would wait for a writer for ever).
TEST(VerifyCopies, OnlyRegularFilesOfTheLogsFolderAreOpened) {
    testing::ScratchWorkDir dir;
    std::filesystem::create_directory("log");
    std::filesystem::current_path("log");
    MessageForm form = worked_example_form();
    form.message_number = "LongNumber1";  // the editor's copy: LONGNUMB
    testing::write_messages({worked_example_form(), form});
    std::string log = testing::read_bytes("NOVEX.TXT");
    const std::string copy = testing::read_bytes("42");
    testing::write_bytes("../outside", copy);
    struct Hostile {
        std::string number;
        std::function<void()> make;
        std::string report;
    };
    const Hostile hostile[] = {
        {"FIFO1", [] { ::mkfifo("FIFO1", 0600); },
         "the copy FIFO1 is not a regular file (a pipe); not opened"},
        {"LINKED", [] { std::filesystem::create_symlink("../outside", "LINKED"); },
         "the copy LINKED is not a regular file (a link); not opened"},
        {"FOLDER", [] { std::filesystem::create_directory("folder"); },
         "the copy FOLDER is not a regular file (a folder); not opened"},
        {"..\\OUTSIDE", [] {}, "the copy's name leaves the log's folder; not looked at"},
        {"../outside", [] {}, "the copy's name leaves the log's folder; not looked at"},
        {"C:OUTSIDE", [] {}, "the copy's name leaves the log's folder; not looked at"},
        {"..", [] {}, "the copy's name leaves the log's folder; not looked at"},
        {"A*B", [] {}, "the number is not a name the editor writes a copy under; not looked at"},
        {"PRN", [] {}, ""},
        {"NUL.TXT", [] {}, ""},
    };
    std::string expected;
    size_t position = 2, faults = 0;
    for (const Hostile& h : hostile) {
        MessageForm f = worked_example_form();
        f.message_number = h.number;
        log += format_message_record(f);
        h.make();
        ++position;
        if (h.report.empty()) continue;
        ++faults;
        expected += "record #" + std::to_string(position) + " (message " + h.number +
                    "): " + h.report + "\n";
    }
    testing::write_bytes("NOVEX.TXT", log);
    const auto run = testing::run_novex_log({"verify", "--copies"}, {"LANG=C"}, 20);
    // The report comes in the order of the numbers.
    std::vector<std::string> lines, wanted;
    for (size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1)
        lines.push_back(run.out.substr(at, run.out.find('\n', at) - at));
    for (size_t at = 0; at < expected.size(); at = expected.find('\n', at) + 1)
        wanted.push_back(expected.substr(at, expected.find('\n', at) - at));
    std::sort(wanted.begin(), wanted.end(), [&](const std::string& x, const std::string& y) {
        return x.substr(x.find("(message ")) < y.substr(y.find("(message "));
    });
    wanted.push_back(std::to_string(position) +
                     " whole records, 0 stretches not whole (0 bytes), " + std::to_string(faults) +
                     " copies missing or different");
    EXPECT_EQ(lines, wanted) << run.out;
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace novex
