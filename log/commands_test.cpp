// novex-log's commands through the real program, on a log written by the editor's own writer:
// whole outputs, exit statuses and the messages on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "log/testing/log_fixtures.h"
#include "log/testing/run_novex_log.h"

namespace novex {
namespace {

using testing::run_novex_log;
using testing::worked_example_form;

std::vector<MessageForm> three_messages() {
    MessageForm second = worked_example_form();
    second.priority = "PRIORITY";
    second.date = "APR 2";
    second.message_number = "43";
    second.to = "JO EXAMPLE";
    second.text_lines = {};
    second.text_lines[0] = "PLEASE CALL HOME";
    second.text_lines[1] = "END";
    second.signature = "MOM";
    MessageForm third = worked_example_form();
    third.date = "APR 20";
    third.message_number = "44";
    third.to =
        "CAF\x82 \xE1"
        "B";
    third.from = std::string(30, 'F');
    third.text_lines[1] = "ALL OF US AT THE CAF\x82";
    return {worked_example_form(), second, third};
}

struct LogFolder {
    testing::ScratchWorkDir dir;
    LogFolder() {
        testing::write_through_editor(three_messages());
        // The last change in December 2026: the dates without a year are that year's.
        const timespec times[2] = {{1798761600, 0}, {1798761600, 0}};  // 2027-01-01 minus a day
        ::utimensat(AT_FDCWD, "NOVEX.TXT", times, 0);
    }
};

const char* const heading =
    "POS    NR       DATE       UTC     PRIORITY   TO                    FROM                "
    "  CHECK LINES\n";

TEST(LogCommands, ListGivesOneLineARecordInUtf8OrAscii) {
    LogFolder log;
    const std::string lines =
        "#1     42       MAR 5      1830Z   ROUTINE    PAT SAMPLE            CLUB STATION       "
        "       6     2\n"
        "#2     43       APR 2      1830Z   PRIORITY   JO EXAMPLE            CLUB STATION       "
        "       3     1\n";
    const auto utf8 = run_novex_log({"list"});
    EXPECT_EQ(utf8.out, std::string(heading) + lines +
                            "#3     44       APR 20     1830Z   ROUTINE    CAF\u00e9 \u00dfB      "
                            "         FFFFFFFFFFFFFFFFFFF~      9     2\n");
    EXPECT_EQ(utf8.status, 0);
    EXPECT_EQ(utf8.err, "");
    const auto ascii = run_novex_log({"list"}, {"LANG=C"});
    EXPECT_EQ(ascii.out, std::string(heading) + lines +
                             "#3     44       APR 20     1830Z   ROUTINE    CAFe ?B               "
                             "FFFFFFFFFFFFFFFFFFF~      9     2\n");
}

TEST(LogCommands, ListAsJsonAndCsvGivesEveryField) {
    LogFolder log;
    const auto json = run_novex_log({"list", "--json"}, {"LANG=C"});
    ASSERT_EQ(json.status, 0);
    const std::string first =
        "{\"position\":1,\"offset\":0,\"length\":745,\"your_call\":\"N0CALL\",\"origin_call\":"
        "\"N0ORIG\",\"priority\":\"ROUTINE\",\"handling\":\"HXG\",\"date\":\"MAR 5\",\"utc_time\":"
        "\"1830Z\",\"message_number\":\"42\",\"from\":\"CLUB STATION\",\"from_call\":\"NONE\","
        "\"to\":\"PAT SAMPLE\",\"address_line_1\":\"12 ELM STREET\",\"address_line_2\":\"APT 3\","
        "\"city\":\"SPRINGFIELD\",\"state\":\"IL\",\"zip_code\":\"12345\",\"telephone\":"
        "\"(555)555-0100\",\"text\":[\"HAPPY BIRTHDAY FROM\",\"ALL OF US\",\"END\"],\"signature\":"
        "\"SAMPLE CLUB\",\"check\":6,\"ambiguous\":false}";
    EXPECT_TRUE(json.out.starts_with("[\n" + first + ",\n{\"position\":2,")) << json.out;
    EXPECT_NE(json.out.find("\"to\":\"CAF\\u00e9 \\u00dfB\""), std::string::npos) << json.out;
    EXPECT_TRUE(json.out.ends_with("}\n]\n"));

    const auto csv = run_novex_log({"list", "--csv"});
    const std::string csv_heading =
        "position,offset,length,your_call,origin_call,priority,handling,date,utc_time,"
        "message_number,from,from_call,to,address_line_1,address_line_2,city,state,zip_code,"
        "telephone,text_1,text_2,text_3,text_4,text_5,text_6,text_7,text_8,text_9,text_10,"
        "text_11,text_12,signature,check\r\n";
    EXPECT_TRUE(csv.out.starts_with(
        csv_heading +
        "1,0,745,N0CALL,N0ORIG,ROUTINE,HXG,MAR 5,1830Z,42,CLUB STATION,NONE,PAT SAMPLE,12 ELM "
        "STREET,APT 3,SPRINGFIELD,IL,12345,(555)555-0100,HAPPY BIRTHDAY FROM,ALL OF US,END,,,,,,,,"
        ",,SAMPLE CLUB,6\r\n"))
        << csv.out;
}

TEST(LogCommands, ShowGivesOneRecordByPositionOrNumber) {
    LogFolder log;
    const std::string bytes = testing::read_bytes("NOVEX.TXT");
    const auto raw = run_novex_log({"show", "--raw", "#1"});
    EXPECT_EQ(raw.out, bytes.substr(0, 745));
    EXPECT_EQ(run_novex_log({"show", "--raw", "42"}).out, raw.out);
    const auto last = run_novex_log({"show", "#-1"});
    EXPECT_TRUE(last.out.starts_with(std::string(78, '=') + "\nYOUR CALL: N0CALL ")) << last.out;
    EXPECT_NE(last.out.find("\nTO: CAF\u00e9 \u00dfB\n"), std::string::npos);
    EXPECT_TRUE(last.out.ends_with("END\n\nBREAK TEXT    SAMPLE CLUB\n"));
    EXPECT_EQ(run_novex_log({"show", "#-3"}).out, run_novex_log({"show", "#1"}).out);
    // "-1" is "#-1" without the sign the shell would take for a comment.
    EXPECT_EQ(run_novex_log({"show", "-1"}).out, last.out);
    EXPECT_EQ(run_novex_log({"show", "--raw", "-3"}).out, raw.out);

    // Not there: status 1; malformed or missing: status 2.
    const std::string forms =
        "no record named; give #N (the Nth), -N or '#-N' (the Nth from the end; the shell takes "
        "an unquoted #-N for a comment) or a message number\n";
    const std::string bad_position = "' (#1 is the first, #-1 or -1 the last)\n";
    struct Bad {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Bad bad[] = {
        {{"show", "#4"}, 1, "novex-log: the log holds no record #4\n"},
        {{"show", "#-4"}, 1, "novex-log: the log holds 3 records, no #-4\n"},
        {{"show", "-4"}, 1, "novex-log: the log holds 3 records, no -4\n"},
        {{"show", "#-9223372036854775808"},
         1,
         "novex-log: the log holds 3 records, no #-9223372036854775808\n"},
        {{"show", "#18446744073709551615"},
         1,
         "novex-log: the log holds no record #18446744073709551615\n"},
        {{"radiogram", "99"}, 1, "novex-log: the log holds no message number 99\n"},
        {{"show", "#x"}, 2, "novex-log: bad record position '#x" + bad_position},
        {{"show", "#-0"}, 2, "novex-log: bad record position '#-0" + bad_position},
        {{"show", "#--1"}, 2, "novex-log: bad record position '#--1" + bad_position},
        {{"show", "#18446744073709551616"},
         2,
         "novex-log: bad record position '#18446744073709551616" + bad_position},
        {{"show", "-1x"}, 2, "novex-log: bad record position '-1x" + bad_position},
        {{"show"}, 2, "novex-log: show: " + forms},
        {{"show", "--raw"}, 2, "novex-log: show: " + forms},
        {{"radiogram"}, 2, "novex-log: radiogram: " + forms},
        {{"print"}, 2, "novex-log: print: " + forms},
        {{"show", "#1", "#2"}, 2, "novex-log: show: unexpected argument '#2' (novex-log --help)\n"},
    };
    for (const Bad& b : bad) {
        const auto run = run_novex_log(b.args);
        EXPECT_EQ(run.status, b.status) << b.args.back();
        EXPECT_EQ(run.err, b.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(LogCommands, SearchFindsRecordsHoldingEveryWordInAnyOrOneField) {
    LogFolder log;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> positions;
    };
    const Case cases[] = {
        {{"search", "birthday"}, {"#1", "#3"}},
        {{"search", "Birthday", "caf\x82"}, {"#3"}},
        {{"search", "--field", "to", "jo"}, {"#2"}},
        {{"search", "--field", "TEXT", "HOME"}, {"#2"}},
        {{"search", "--field", "signature", "CLUB"}, {"#1", "#3"}},
        {{"search", "ORIGIN"}, {}},  // a label is not a field
        {{"search", "SPRINGFIELD", "MOM"}, {"#2"}},
    };
    for (const Case& c : cases) {
        const auto run = run_novex_log(c.args);
        EXPECT_EQ(run.status, c.positions.empty() ? 1 : 0);  // as grep: 1 when nothing is found
        std::vector<std::string> found;
        size_t at = run.out.find('\n') + 1;
        while (at < run.out.size()) {
            found.push_back(run.out.substr(at, run.out.find(' ', at) - at));
            at = run.out.find('\n', at) + 1;
        }
        EXPECT_EQ(found, c.positions) << c.args.back();
    }
    const auto bad = run_novex_log({"search", "--field", "nothing", "X"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "novex-log: search: no field named 'nothing' (novex-log --help)\n");
}

TEST(LogCommands, RadiogramLaysTheRecordOutForSending) {
    LogFolder log;
    const auto run = run_novex_log({"radiogram", "42"});
    EXPECT_EQ(run.out,
              "NR 42 R HXG N0ORIG 6 1830Z MAR 5\n"
              "PAT SAMPLE\n"
              "12 ELM STREET\n"
              "APT 3\n"
              "SPRINGFIELD IL 12345\n"
              "(555)555-0100\n"
              "BT\n"
              "HAPPY BIRTHDAY FROM ALL OF\n"
              "US\n"
              "BT\n"
              "SAMPLE CLUB\n"
              "AR\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(
        run_novex_log({"radiogram", "43"}).out.starts_with("NR 43 P HXG N0ORIG 3 1830Z APR 2\n"));
}

TEST(LogCommands, VerifyFindsTheLogWholeAndTheCopiesAsTheirRecords) {
    LogFolder log;
    const auto whole = run_novex_log({"verify", "--copies"});
    EXPECT_EQ(whole.out, "the log is whole: 3 records, " +
                             std::to_string(std::filesystem::file_size("NOVEX.TXT")) +
                             " bytes, every copy as its record\n");
    EXPECT_EQ(whole.status, 0);

    std::string copy = testing::read_bytes("43");
    copy[100] = 'X';
    testing::write_bytes("43", copy);
    std::filesystem::remove("44");
    const auto faults = run_novex_log({"verify", "--copies"});
    EXPECT_EQ(faults.out,
              "record #2 (message 43): the copy 43 differs from the record from byte 100 on\n"
              "record #3 (message 44): the copy 44 is missing\n"
              "3 whole records, 0 stretches not whole (0 bytes), 2 copies missing or different\n");
    EXPECT_EQ(faults.status, 1);
    EXPECT_EQ(run_novex_log({"verify"}).status, 0);
}

TEST(LogCommands, StatsCountsMonthsAndPrioritiesWithBars) {
    LogFolder log;
    const auto blocks = [](int n) {
        std::string bar;
        for (int k = 0; k < n; ++k) bar += "\u2588";
        return bar;
    };
    const auto all = run_novex_log({"stats"});
    EXPECT_EQ(all.out,
              "MONTH     EMERG  PRIOR   WELF   ROUT  OTHER  TOTAL\n"
              "2026-03       0      0      0      1      0      1  " +
                  blocks(20) +
                  "\n"
                  "2026-04       0      1      0      1      0      2  " +
                  blocks(40) +
                  "\n"
                  "TOTAL         0      1      0      2      0      3\n");
    const auto month = run_novex_log({"stats", "--month", "2026-04"}, {"LANG=C"});
    EXPECT_EQ(month.out,
              "2026-04: 2 messages\n"
              "EMERGENCY      0\n"
              "PRIORITY       1  " +
                  std::string(40, '#') +
                  "\n"
                  "WELFARE        0\n"
                  "ROUTINE        1  " +
                  std::string(40, '#') +
                  "\n"
                  "OTHER          0\n");
    const auto bad = run_novex_log({"stats", "--month", "2026-13"});
    EXPECT_EQ(bad.err, "novex-log: stats: give the month as YYYY-MM, not '2026-13'\n");
    EXPECT_EQ(bad.status, 2);
}

TEST(LogCommands, TheLogIsFoundInAnyCaseAndEveryFailureGoesToStandardError) {
    testing::ScratchWorkDir dir;
    const auto none = run_novex_log({"list"});
    EXPECT_EQ(none.err,
              "novex-log: there is no log NOVEX.TXT in this folder (--log names another)\n");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");

    testing::write_through_editor({worked_example_form()});
    std::filesystem::rename("NOVEX.TXT", "novex.txt");
    EXPECT_EQ(run_novex_log({"list"}).status, 0);
    EXPECT_EQ(run_novex_log({"--log", "novex.txt", "verify"}).out,
              "the log is whole: 1 record, 745 bytes\n");
    // A log that cannot be opened: the error and nothing else, not even a heading.
    const std::vector<std::vector<std::string>> commands = {
        {"list"}, {"search", "X"}, {"verify"}, {"stats"}, {"show", "#1"}};
    for (const std::vector<std::string>& command : commands) {
        std::vector<std::string> args = {"--log", "/nonexistent/LOG"};
        args.insert(args.end(), command.begin(), command.end());
        const auto missing = run_novex_log(args);
        EXPECT_EQ(missing.err,
                  "novex-log: cannot open the log /nonexistent/LOG: No such file or directory\n");
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(missing.out, "") << command[0];
    }

    const auto unknown = run_novex_log({"lst"});
    EXPECT_EQ(unknown.err, "novex-log: no command 'lst' (novex-log --help lists them)\n");
    EXPECT_EQ(unknown.status, 2);
    const auto version = run_novex_log({"--version"});
    EXPECT_EQ(version.out, "novex-log 2.93\n");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(run_novex_log({"--version"}, {"LANG=C"}).err, "");
    EXPECT_EQ(run_novex_log({"list", "--xml"}).err,
              "novex-log: list: unexpected argument '--xml' (novex-log --help)\n");
    const auto help = run_novex_log({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command :
         {"list", "show", "search", "radiogram", "print", "verify", "stats", "rescued", "recover"})
        EXPECT_NE(help.out.find("\n  " + std::string(command) + " "), std::string::npos) << command;
}

}  // namespace
}  // namespace novex
