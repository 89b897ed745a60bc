// The handling record through the real novex-log: `handled` in every form and every refusal,
// the file compared whole after each, `show` and `verify` reading it back, the name beside the
// log, and its lines read by an independent parser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "platform/files/file_lock.h"

namespace novex {
namespace {

using testing::run_novex_log;

MessageForm second_message() {
    MessageForm f = testing::worked_example_form();
    f.message_number = "43";
    f.text_lines = {};
    f.text_lines[0] = "PLEASE CALL HOME";
    f.text_lines[1] = "END";
    return f;
}

// The line an entry must be, written out by hand here rather than by the formatter.
std::string line(std::string_view kind, uint64_t offset, const std::string& digest,
                 std::string_view at, std::string_view who, std::string_view by = "",
                 std::string_view origin = "", std::string_view check = "",
                 std::string_view number = "42") {
    std::string l = "H1\t" + std::string(kind) + "\t" + std::to_string(offset) + "\t" + digest +
                    "\t" + std::string(at) + "\t" + std::string(who) + "\t" + std::string(by) +
                    "\t" + std::string(origin) + "\t" + std::string(check) + "\t\t" +
                    std::string(number) + "\r\n";
    return l;
}

TEST(Handling, EachFormWritesItsEntryAndEveryRefusalWritesNothing) {
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form(), second_message()});
    const std::string first = format_message_record(testing::worked_example_form());
    const std::string d1 = record_digest(first);
    const std::string d2 = record_digest(format_message_record(second_message()));
    const uint64_t at2 = first.size();

    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
        std::string adds;  // the bytes the file gains
    };
    const Case cases[] = {
        {{"42", "--received-from", "w1aw", "--net", "eastern area net", "--at", "2026-12-21 1415",
          "--origin", "newington ct", "--check", "17"},
         "#1 NR 42: received from W1AW through EASTERN AREA NET at 2026-12-21T14:15Z (place of "
         "origin NEWINGTON CT, check 17)\n",
         "",
         0,
         line("RECEIVED", 0, d1, "2026-12-21T14:15Z", "W1AW", "EASTERN AREA NET", "NEWINGTON CT",
              "17")},
        {{"#2", "--sent-to", "K1ABC", "--net", "CTN", "--at", "2026-12-21T20:05Z"},
         "#2 NR 43: sent to K1ABC through CTN at 2026-12-21T20:05Z\n",
         "",
         0,
         line("SENT", at2, d2, "2026-12-21T20:05Z", "K1ABC", "CTN", "", "", "43")},
        {{"-2", "--delivered-to", "Pat Sample", "--by", "phone", "--at", "2026-12-22 0900"},
         "#1 NR 42: delivered to PAT SAMPLE by PHONE at 2026-12-22T09:00Z\n",
         "",
         0,
         line("DELIVERED", 0, d1, "2026-12-22T09:00Z", "PAT SAMPLE", "PHONE")},
        // Refused, one line each, status 2, nothing written.
        {{"#9", "--sent-to", "K1ABC"}, "", "novex-log: the log holds no record #9\n", 2, ""},
        {{"42"},
         "",
         "novex-log: handled: give one of --received-from CALL, --sent-to CALL and "
         "--delivered-to NAME\n",
         2,
         ""},
        {{"42", "--sent-to", "A", "--received-from", "B"},
         "",
         "novex-log: handled: give one of --received-from CALL, --sent-to CALL and "
         "--delivered-to NAME\n",
         2,
         ""},
        {{"42", "--sent-to", "A", "--check", "5"},
         "",
         "novex-log: handled: --origin and --check give the preamble as received: they go with "
         "--received-from\n",
         2,
         ""},
        {{"42", "--delivered-to", "A", "--net", "X"},
         "",
         "novex-log: handled: --net goes with --received-from or --sent-to, not --delivered-to\n",
         2,
         ""},
        {{"42", "--sent-to", "A", "--at", "21 DEC 1415"},
         "",
         "novex-log: handled: give the time as YYYY-MM-DDTHH:MM or YYYY-MM-DD HHMM (UTC), not "
         "'21 DEC 1415'\n",
         2,
         ""},
        {{"42", "--sent-to", "A", "--at", "2026-13-01 1415"},
         "",
         "novex-log: handled: give the time as YYYY-MM-DDTHH:MM or YYYY-MM-DD HHMM (UTC), not "
         "'2026-13-01 1415'\n",
         2,
         ""},
        {{"42", "--sent-to", "A\tB"},
         "",
         "novex-log: handled: --sent-to 'A\tB' holds \\x09, which a message cannot hold\n",
         2,
         ""},
        {{"42", "--sent-to", "\xE2\x82\xAC"},
         "",
         "novex-log: handled: --sent-to '\xE2\x82\xAC' holds \xE2\x82\xAC, which a message "
         "cannot hold\n",
         2,
         ""},
        {{"42", "--sent-to"}, "", "novex-log: handled: --sent-to needs a value\n", 2, ""},
        {{"42", "--sent-to", " "}, "", "novex-log: handled: --sent-to needs a value\n", 2, ""},
        {{"--sent-to", "A"},
         "",
         "novex-log: handled: no record named; give #N (the Nth), -N or '#-N' (the Nth from the "
         "end; the shell takes an unquoted #-N for a comment) or a message number\n",
         2,
         ""},
    };
    std::string expected;
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("handled" + shown);
        std::vector<std::string> args = {"handled"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_novex_log(args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
        expected += c.adds;
        EXPECT_EQ(testing::read_bytes("NOVEX.HND"), expected);
    }
    EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), first + format_message_record(second_message()));

    // show lists them under the record; verify finds them whole.
    const auto shown = run_novex_log({"show", "42"});
    EXPECT_TRUE(shown.out.ends_with(
        "BREAK TEXT    SAMPLE CLUB\n"
        "HANDLING\n"
        "  received from W1AW through EASTERN AREA NET at 2026-12-21T14:15Z (place of origin "
        "NEWINGTON CT, check 17)\n"
        "  delivered to PAT SAMPLE by PHONE at 2026-12-22T09:00Z\n"))
        << shown.out;
    const auto verified = run_novex_log({"verify"});
    EXPECT_EQ(verified.out, "the log is whole: 2 records, " +
                                std::to_string(testing::read_bytes("NOVEX.TXT").size()) +
                                " bytes\nthe handling record " +
                                (std::filesystem::current_path() / "NOVEX.HND").string() +
                                " is whole: 3 entries, each tied to a record of the log\n");
    EXPECT_EQ(verified.status, 0);
}

TEST(Handling, ATimeLeftOutIsNowInUtc) {
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form()});
    const std::string before = handling_time_now();
    const auto run = run_novex_log({"handled", "42", "--sent-to", "K1ABC"});
    const std::string after = handling_time_now();
    ASSERT_EQ(run.status, 0) << run.err;
    const HandlingFile file = parse_handling_file(testing::read_bytes("NOVEX.HND"));
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_TRUE(file.entries[0].at == before || file.entries[0].at == after)
        << file.entries[0].at << " not between " << before << " and " << after;
}

// The file beside the log, named after it, found in any letter case.
TEST(Handling, TheFileIsNamedAfterTheLogBesideIt) {
    testing::ScratchWorkDir dir;
    const std::string log = (dir / "traffic.log").string();
    struct Case {
        std::string log, existing, expected;
    };
    const Case cases[] = {
        {"NOVEX.TXT", "", "NOVEX.HND"},
        {"traffic.log", "", "TRAFFIC.HND"},
        {"NOEXT", "", "NOEXT.HND"},
        {"NOVEX.TXT", "novex.hnd", "novex.hnd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        testing::ScratchDir folder;
        if (!c.existing.empty()) folder.write(c.existing, "");
        EXPECT_EQ(handling_path(folder.file(c.log)), folder.file(c.expected));
    }
    EXPECT_THROW(handling_path(dir.file("OLD.HND")), LogError);
}

// What verify says of lines that are not entries, and of entries whose record is gone; the next
// writer cuts the line a killed writer left.
TEST(Handling, VerifyNamesEveryFaultAndTheNextWriterCutsACutOffLine) {
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form()});
    const std::string digest = record_digest(format_message_record(testing::worked_example_form()));
    const std::string whole = line("SENT", 0, digest, "2026-12-21T14:15Z", "K1ABC");
    const std::string path = (std::filesystem::current_path() / "NOVEX.HND").string();
    struct Case {
        std::string bytes;
        std::string report;
    };
    const Case cases[] = {
        {whole + whole.substr(0, 20),
         "the handling record " + path +
             ", line 2: cut short by an interrupted write (the next entry written removes it)\n"},
        {"H1\tSENT\n" + whole,
         "the handling record " + path + ", line 1: does not end with CR LF\n"},
        {"H2\tSENT\r\n" + whole,
         "the handling record " + path + ", line 1: is not a handling entry\n"},
        {line("SENT", 5, digest, "2026-12-21T14:15Z", "K1ABC"),
         "the handling record " + path +
             ", entry 1 (SENT, message 42): no record of the log starts at byte 5\n"},
        {line("SENT", 0, "0123456789abcdef", "2026-12-21T14:15Z", "K1ABC"),
         "the handling record " + path +
             ", entry 1 (SENT, message 42): the record at byte 0 is not the one it was written "
             "for\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        testing::write_bytes("NOVEX.HND", c.bytes);
        const auto run = run_novex_log({"verify"});
        EXPECT_EQ(run.out, c.report +
                               "1 whole record, 0 stretches not whole (0 bytes), 1 fault in "
                               "the handling record\n");
        EXPECT_EQ(run.status, 1);
    }
    testing::write_bytes("NOVEX.HND", whole + whole.substr(0, 20));
    ASSERT_EQ(
        run_novex_log({"handled", "42", "--sent-to", "K1ABC", "--at", "2026-12-21 1415"}).status,
        0);
    EXPECT_EQ(testing::read_bytes("NOVEX.HND"), whole + whole);
}

}  // namespace
}  // namespace novex

namespace novex {
namespace {

// list --json and --csv carry the handling where the log has any: every record its entries
// (none for a record without), in CSV the last entry of each kind.
TEST(Handling, ListJsonAndCsvCarryTheEntries) {
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form(), second_message()});
    const auto plain = run_novex_log({"list", "--json"});
    ASSERT_TRUE(plain.out.find("\"handled\"") == std::string::npos) << plain.out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"42", "--received-from", "K1ABC", "--net", "CTN", "--at",
                                   "2026-12-21 1415", "--origin", "HARTFORD CT", "--check", "6"},
          {"42", "--delivered-to", "PAT SAMPLE", "--by", "PHONE", "--at", "2026-12-21 1500"}}) {
        std::vector<std::string> a = {"handled"};
        a.insert(a.end(), args.begin(), args.end());
        ASSERT_EQ(run_novex_log(a).status, 0);
    }
    const auto json = run_novex_log({"list", "--json"});
    const size_t first_end = json.out.find("\n", 2);
    EXPECT_TRUE(json.out.substr(0, first_end)
                    .ends_with(",\"ambiguous\":false,\"handled\":[{\"kind\":\"received\",\"who\":"
                               "\"K1ABC\",\"through\":\"CTN\",\"at\":\"2026-12-21T14:15Z\","
                               "\"place_of_origin\":\"HARTFORD CT\",\"check\":\"6\"},{\"kind\":"
                               "\"delivered\",\"who\":\"PAT SAMPLE\",\"by\":\"PHONE\",\"at\":"
                               "\"2026-12-21T15:00Z\",\"place_of_origin\":\"\",\"check\":\"\"}]},"))
        << json.out;
    EXPECT_TRUE(json.out.ends_with(",\"ambiguous\":false,\"handled\":[]}\n]\n")) << json.out;
    const auto csv = run_novex_log({"list", "--csv"});
    EXPECT_NE(csv.out.find(",signature,check,received_from,received_through,received_at,"
                           "place_of_origin,check_as_received,sent_to,sent_through,sent_at,"
                           "delivered_to,delivered_by,delivered_at\r\n"),
              std::string::npos)
        << csv.out;
    EXPECT_NE(csv.out.find(",SAMPLE CLUB,6,K1ABC,CTN,2026-12-21T14:15Z,HARTFORD CT,6,,,,PAT "
                           "SAMPLE,PHONE,2026-12-21T15:00Z\r\n"),
              std::string::npos)
        << csv.out;
    EXPECT_TRUE(csv.out.ends_with(",SAMPLE CLUB,3,,,,,,,,,,,\r\n")) << csv.out;
}

}  // namespace
}  // namespace novex

namespace novex {
namespace {

// Whether some other process has `path` open.
bool opened_elsewhere(const std::filesystem::path& path) {
    std::error_code ignored;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string pid = process.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])) ||
            pid == std::to_string(::getpid()))
            continue;
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(fd.path(), unreadable) == path) return true;
        }
    }
    return false;
}

// A writer that waited for the lock while the file was replaced writes into the file the name
// now gives, not into the one it opened first.
TEST(Handling, AWriterThatWaitedWritesWhereTheNameIsNow) {
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form()});
    const std::filesystem::path file = std::filesystem::current_path() / "NOVEX.HND";
    testing::write_bytes(file, "");
    const int held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lock_file(held, 0).state, LockState::Locked);
    testing::LogRun run;
    std::thread writer([&] {
        run = run_novex_log({"handled", "42", "--sent-to", "K1ABC", "--at", "2026-12-21 1415"});
    });
    // Once it has the old file open (and waits for its lock), the name is given to a new file.
    for (int k = 0; k < 500 && !opened_elsewhere(file); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(opened_elsewhere(file));
    std::filesystem::rename(file, "OLD.HND");
    testing::write_bytes(file, "");
    unlock_file(held);
    ::close(held);
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::read_bytes("OLD.HND"), "");
    EXPECT_EQ(parse_handling_file(testing::read_bytes(file)).entries.size(), 1u);
}

}  // namespace
}  // namespace novex
