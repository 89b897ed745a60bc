// novex-log's commands through the real program, on a log written by the editor's own writer:
// whole outputs, exit statuses and the messages on standard error.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <filesystem>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"
#include "log/reader/testing/damaged_logs.h"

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
        testing::write_messages(three_messages());
        // The last change in December 2026: the dates without a year are that year's.
        const timespec times[2] = {{1798761600, 0}, {1798761600, 0}};  // 2027-01-01 minus a day
        ::utimensat(AT_FDCWD, "NOVEX.TXT", times, 0);
    }
};

const char* const heading =
    "POS    NR       ORIGIN  DATE       UTC     PRIORITY   TO                    FROM              "
    "  "
    "  CHECK LINES\n";

TEST(LogCommands, ListGivesOneLineARecordInUtf8OrAscii) {
    LogFolder log;
    const std::string lines =
        "#1     42       N0ORIG  MAR 5      1830Z   ROUTINE    PAT SAMPLE            CLUB STATION  "
        "     "
        "       6     2\n"
        "#2     43       N0ORIG  APR 2      1830Z   PRIORITY   JO EXAMPLE            CLUB STATION  "
        "     "
        "       3     1\n";
    const auto utf8 = run_novex_log({"list"});
    EXPECT_EQ(utf8.out,
              std::string(heading) + lines +
                  "#3     44       N0ORIG  APR 20     1830Z   ROUTINE    CAF\u00e9 \u00dfB      "
                  "         FFFFFFFFFFFFFFFFFFF~      9     2\n");
    EXPECT_EQ(utf8.status, 0);
    EXPECT_EQ(utf8.err, "");
    const auto ascii = run_novex_log({"list"}, {"LANG=C"});
    EXPECT_EQ(ascii.out,
              std::string(heading) + lines +
                  "#3     44       N0ORIG  APR 20     1830Z   ROUTINE    CAFe ?B               "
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
        "\"(555)555-0100\",\"text\":[\"HAPPY BIRTHDAY FROM\",\"ALL OF US\"],\"signature\":"
        "\"SAMPLE CLUB\",\"check\":\"6\",\"ambiguous\":false}";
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
        "STREET,APT 3,SPRINGFIELD,IL,12345,(555)555-0100,HAPPY BIRTHDAY FROM,ALL OF US,,,,,,,,,"
        ",,SAMPLE CLUB,6\r\n"))
        << csv.out;
}

// Relayed traffic is third parties' text: in --csv a field a spreadsheet would take for a
// formula is shown as text with a leading "'"; --csv-raw and JSON keep every field exact.
TEST(LogCommands, CsvGuardsFieldsThatASpreadsheetWouldRunAsFormulas) {
    testing::ScratchWorkDir dir;
    MessageForm form = worked_example_form();
    struct Field {
        Text MessageForm::*member;
        std::string value, csv, json;
    };
    const Field fields[] = {
        {&MessageForm::to, "=HYPERLINK(\"http://x.example/\",\"CLICK\")",
         "\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"CLICK\"\")\"",
         "\"=HYPERLINK(\\\"http://x.example/\\\",\\\"CLICK\\\")\""},
        {&MessageForm::from, "+1+CMD|' /C CALC'!A0", "'+1+CMD|' /C CALC'!A0",
         "\"+1+CMD|' /C CALC'!A0\""},
        {&MessageForm::city, "-2+3", "'-2+3", "\"-2+3\""},
        {&MessageForm::state, "@SUM(A1)", "'@SUM(A1)", "\"@SUM(A1)\""},
        // A tab is shown as the code page's symbol, and guarded all the same.
        {&MessageForm::telephone, "\t555", "'\u25cb555", "\"\u25cb555\""},
        {&MessageForm::address_line_1, "A=B -C", "A=B -C", "\"A=B -C\""},
        {&MessageForm::signature, "=1,2", "\"'=1,2\"", "\"=1,2\""},
    };
    for (const Field& f : fields) form.*f.member = f.value;
    form.text_lines[0] = "-MINUS FIRST";
    testing::write_messages({form});

    const auto csv = run_novex_log({"list", "--csv"});
    const auto csv_raw = run_novex_log({"list", "--csv-raw"});
    const auto json = run_novex_log({"list", "--json"});
    ASSERT_EQ(csv.status, 0);
    ASSERT_EQ(csv_raw.status, 0);
    const std::string row = csv.out.substr(csv.out.find("\r\n") + 2);
    const std::string raw_row = csv_raw.out.substr(csv_raw.out.find("\r\n") + 2);
    EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
              csv_raw.out.substr(0, csv_raw.out.find("\r\n")));
    for (const Field& f : fields) {
        EXPECT_NE(row.find("," + f.csv + ","), std::string::npos) << f.csv << "\n" << row;
        EXPECT_NE(json.out.find(":" + f.json + ","), std::string::npos) << f.json;
    }
    EXPECT_EQ(
        row,
        "1,0,743,N0CALL,N0ORIG,ROUTINE,HXG,MAR 5,1830Z,42,'+1+CMD|' /C CALC'!A0,NONE,"
        "\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"CLICK\"\")\",A=B -C,APT 3,'-2+3,'@SUM(A1),"
        "12345,'\u25cb555,'-MINUS FIRST,ALL OF US,,,,,,,,,,,\"'=1,2\",5\r\n");
    EXPECT_EQ(raw_row,
              "1,0,743,N0CALL,N0ORIG,ROUTINE,HXG,MAR 5,1830Z,42,+1+CMD|' /C CALC'!A0,NONE,"
              "\"=HYPERLINK(\"\"http://x.example/\"\",\"\"CLICK\"\")\",A=B -C,APT 3,-2+3,@SUM(A1),"
              "12345,\u25cb555,-MINUS FIRST,ALL OF US,,,,,,,,,,,\"=1,2\",5\r\n");
}

// The guard looks at what is written: on an ASCII locale (LANG=C, as under cron) a box
// character is written as its nearest ASCII, which may be a formula's first character. JSON
// gives a stored NUL as \u0000 on every locale.
TEST(LogCommands, CsvGuardsTheCharactersWrittenInEveryLocaleAndJsonKeepsNul) {
    testing::ScratchWorkDir dir;
    MessageForm form = worked_example_form();
    form.to =
        "\xC5"
        "1+2";  // a cross, written "+" in ASCII
    form.city =
        "\xCD"
        "SUM(A1)";  // a double line, "="
    form.state =
        "\xC4"
        "1";  // a line, "-"
    form.zip_code =
        "\x8E"
        "B";  // A with dots, "A": no formula either way
    form.text_lines[1] = std::string("A\0B", 3);
    testing::write_messages({form});
    struct Case {
        const char* lang;
        std::string row, text;
    };
    const Case cases[] = {
        {"LANG=C",
         "1,0,727,N0CALL,N0ORIG,ROUTINE,HXG,MAR 5,1830Z,42,CLUB STATION,NONE,'+1+2,12 ELM STREET,"
         "APT 3,'-SUM(A1),'-1,AB,(555)555-0100,HAPPY BIRTHDAY FROM,A?B,,,,,,,,,,,SAMPLE CLUB,4\r\n",
         "\"text\":[\"HAPPY BIRTHDAY FROM\",\"A\\u0000B\"]"},
        {"LANG=C.UTF-8",
         "1,0,727,N0CALL,N0ORIG,ROUTINE,HXG,MAR 5,1830Z,42,CLUB STATION,NONE,\u253c1+2,"
         "12 ELM STREET,APT 3,\u2550SUM(A1),\u25001,\u00c4B,(555)555-0100,HAPPY BIRTHDAY FROM,"
         "A B,,,,,,,,,,,SAMPLE CLUB,4\r\n",
         "\"text\":[\"HAPPY BIRTHDAY FROM\",\"A\\u0000B\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const auto csv = run_novex_log({"list", "--csv"}, {c.lang});
        ASSERT_EQ(csv.status, 0);
        EXPECT_EQ(csv.out.substr(csv.out.find("\r\n") + 2), c.row);
        const auto json = run_novex_log({"list", "--json"}, {c.lang});
        EXPECT_NE(json.out.find(c.text), std::string::npos) << json.out;
    }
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
        {{"search", "ORIGIN"}, {}},                  // a label is not a field
        {{"search", "--field", "text", "END"}, {}},  // nor the line that ended the text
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

// A message with an ARL numbered radiogram and no ORIGIN CALL, and one a relay would query.
std::vector<MessageForm> traffic_messages() {
    MessageForm arl = worked_example_form();
    arl.origin_call = "";
    arl.date = "DEC 21";
    arl.utc_time = "1415Z";
    arl.message_number = "101";
    arl.text_lines = {};
    arl.text_lines[0] = "ARL FIFTY ONE SEE YOU AT THE NET";
    arl.text_lines[1] = "MEETING ON FRIDAY X BRING THE 146R52";
    arl.text_lines[2] = "RADIO 73";
    arl.text_lines[3] = "END";
    MessageForm queried = worked_example_form();
    queried.message_number = "102";
    queried.text_lines = {};
    queried.text_lines[0] = "CALL 860-594-0301 TODAY. X";
    queried.text_lines[1] = "END";
    return {arl, queried};
}

void write_station_file(const std::string& text) {
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", text);
}

TEST(LogCommands, RadiogramLaysTheRecordOutWithTheWholePreamble) {
    LogFolder log;
    const std::string body =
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
        "AR\n";
    // The worked example was relayed from N0ORIG: the station's own origin is never its place.
    const std::string path = (std::filesystem::current_path() / "config/novex/station").string();
    const std::string relayed =
        "novex-log: record 42 was relayed from N0ORIG: its place of origin is not known (give it "
        "with --origin): the preamble leaves it out\n";
    const auto unset = run_novex_log({"radiogram", "42"});
    EXPECT_EQ(unset.out, "NR 42 R HXG N0ORIG 6 1830Z MAR 5\n" + body);
    EXPECT_EQ(unset.err, "novex-log: no station is set in " + path +
                             ": relayed traffic cannot be told from the station's own, so a "
                             "record with an ORIGIN CALL is taken as relayed\n" +
                             relayed);
    EXPECT_EQ(unset.status, 0);

    write_station_file("# this station\n\n  origin =  Newington   CT \nstation=W1AW\n");
    const auto set = run_novex_log({"radiogram", "42"});
    EXPECT_EQ(set.out, "NR 42 R HXG N0ORIG 6 1830Z MAR 5\n" + body);
    EXPECT_EQ(set.err, relayed);
    EXPECT_EQ(run_novex_log({"--origin", "hartford ct", "radiogram", "42"}).out,
              "NR 42 R HXG N0ORIG 6 HARTFORD CT 1830Z MAR 5\n" + body);
    EXPECT_TRUE(
        run_novex_log({"radiogram", "43"}).out.starts_with("NR 43 P HXG N0ORIG 3 1830Z APR 2\n"));
    // The station's own traffic: its ORIGIN CALL is the station's call.
    write_station_file("origin = NEWINGTON CT\nstation = n0orig\n");
    const auto own = run_novex_log({"radiogram", "42"});
    EXPECT_EQ(own.out, "NR 42 R HXG N0ORIG 6 NEWINGTON CT 1830Z MAR 5\n" + body);
    EXPECT_EQ(own.err, "");
    write_station_file("origin = NEWINGTON CT\nstation=W1AW\n");

    testing::write_messages(traffic_messages());
    const auto arl = run_novex_log({"radiogram", "101"});
    EXPECT_EQ(arl.out,
              "NR 101 R HXG W1AW ARL 17 NEWINGTON CT 1415Z DEC 21\n"
              "PAT SAMPLE\n12 ELM STREET\nAPT 3\nSPRINGFIELD IL 12345\n(555)555-0100\nBT\n"
              "ARL FIFTY ONE SEE YOU\n"
              "AT THE NET MEETING ON\n"
              "FRIDAY X BRING THE 146R52\n"
              "RADIO 73\n"
              "BT\nSAMPLE CLUB\nAR\n");
    const auto list = run_novex_log({"list"});
    EXPECT_NE(list.out.find(
                  "\n#4     101              DEC 21     1415Z   ROUTINE    PAT SAMPLE            "
                  "CLUB STATION         ARL 17     3\n"),
              std::string::npos)
        << list.out;
    EXPECT_NE(run_novex_log({"list", "--json"}).out.find(",\"check\":\"ARL 17\","),
              std::string::npos);
    EXPECT_NE(run_novex_log({"list", "--csv"}).out.find(",SAMPLE CLUB,ARL 17\r\n"),
              std::string::npos);

    // For a delivery by telephone each ARL text is spelled out after the radiogram.
    EXPECT_EQ(run_novex_log({"radiogram", "--delivery", "101"}).out,
              arl.out +
                  "ARL FIFTY ONE: Greetings by Amateur Radio. This message is sent as a free "
                  "public service by ham radio operators at SEE YOU AT THE NET MEETING ON "
                  "FRIDAY. Am having a wonderful time.\n");
    EXPECT_EQ(run_novex_log({"radiogram", "--delivery", "42"}).out,
              run_novex_log({"radiogram", "42"}).out);

    write_station_file("origin = NEWINGTON CT\n");
    const auto no_station = run_novex_log({"radiogram", "101"});
    EXPECT_TRUE(no_station.out.starts_with("NR 101 R HXG ARL 17 NEWINGTON CT 1415Z DEC 21\n"));
    EXPECT_EQ(no_station.err,
              "novex-log: no station of origin: the record's ORIGIN CALL is empty and no station "
              "is set in " +
                  (std::filesystem::current_path() / "config/novex/station").string() +
                  ": the preamble leaves it out\n");
}

TEST(LogCommands, CheckGivesTheCheckAndEveryQueryOfARelay) {
    LogFolder log;
    testing::write_messages(traffic_messages());
    write_station_file("origin = NEWINGTON CT\nstation = W1AW\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const Case cases[] = {
        {{"check", "101"}, "ARL 17\n", 0},
        // Relayed from N0ORIG: the place of origin is queried unless --origin gives it.
        {{"check", "42"},
         "6\nthe preamble has no place of origin: the message was relayed from N0ORIG\n",
         1},
        {{"--origin", "SPRINGFIELD IL", "check", "42"}, "6\n", 0},
        {{"--origin", "SPRINGFIELD IL", "check", "102"},
         "4\n"
         "group 2, 860-594-0301: write 860 594 0301 (a telephone number goes as groups of three "
         "and four figures)\n"
         "group 3, TODAY.: write TODAY X (a period is X)\n"
         "group 4, X: X is never the last group of a text\n"
         "as it should be sent (check 7): CALL 860 594 0301 TODAY X X\n",
         1},
    };
    for (const Case& c : cases) {
        const auto run = run_novex_log(c.args);
        EXPECT_EQ(run.out, c.out) << c.args.back();
        EXPECT_EQ(run.status, c.status) << c.args.back();
        EXPECT_EQ(run.err, "") << c.args.back();
    }
}

TEST(LogCommands, ThePreambleGoesAsTheRulesWriteItAndCheckQueriesWhatTheyDoNot) {
    testing::ScratchWorkDir dir;
    MessageForm typed = worked_example_form();
    typed.date = "2026-03-05";
    typed.utc_time = "6:30 PM EST";
    MessageForm unreadable = worked_example_form();
    unreadable.message_number = "0043";
    unreadable.priority = "URGENT";
    unreadable.handling = "G";
    unreadable.date = "NEXT TUESDAY";
    unreadable.utc_time = "6:30 PM";
    testing::write_messages({typed, unreadable});
    write_station_file("origin = NEWINGTON CT\nstation = N0ORIG\n");
    const auto written = run_novex_log({"radiogram", "42"});
    EXPECT_TRUE(written.out.starts_with("NR 42 R HXG N0ORIG 6 NEWINGTON CT 1830EST MAR 5\n"))
        << written.out;
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(run_novex_log({"check", "42"}).out, "6\n");
    // What cannot be read goes as typed, is said, and check queries it.
    const auto as_typed = run_novex_log({"radiogram", "#2"});
    EXPECT_TRUE(
        as_typed.out.starts_with("NR 0043 URGENT G N0ORIG 6 NEWINGTON CT 6:30 PM NEXT "
                                 "TUESDAY\n"))
        << as_typed.out;
    EXPECT_EQ(as_typed.err,
              "novex-log: the time filed '6:30 PM' cannot be read as UTC (1415Z) or local time "
              "with its zone (1830EST): it goes as typed\n"
              "novex-log: the date 'NEXT TUESDAY' cannot be read as month and day (MAR 5): it "
              "goes as typed\n");
    const auto check = run_novex_log({"check", "#2"});
    EXPECT_EQ(check.out,
              "6\n"
              "message number 0043: write 43 (no leading zeros)\n"
              "precedence URGENT: the precedences are ROUTINE (R), WELFARE (W), PRIORITY (P) and "
              "EMERGENCY, or TEST and one of them\n"
              "handling G: write HXG (the handling instructions are HXA to HXG)\n"
              "time filed 6:30 PM: cannot be read as UTC (1415Z) or as a local time with its zone "
              "as one group (1830EST)\n"
              "date NEXT TUESDAY: cannot be read as month and day (MAR 5)\n");
    EXPECT_EQ(check.status, 1);
}

TEST(LogCommands, StationShowsTheSettingsInForceAndWhereEachComesFrom) {
    testing::ScratchWorkDir dir;  // no log: the settings need none
    const std::string path = (std::filesystem::current_path() / "config/novex/station").string();
    const auto none = run_novex_log({"station"});
    EXPECT_EQ(none.out, "station settings: " + path +
                            " (no such file)\n"
                            "origin = (not set: the preamble has no place of origin)\n"
                            "station = (not set: a record without ORIGIN CALL has no station of "
                            "origin)\n");
    EXPECT_EQ(none.status, 0);
    write_station_file("station = w1aw\r\norigin = Z\xc3\xbcrich\r\n");
    EXPECT_EQ(run_novex_log({"station"}).out,
              "station settings: " + path + "\norigin = Z\u00fcRICH  (" + path +
                  " line 2)\nstation = W1AW  (" + path + " line 1)\n");
    EXPECT_EQ(run_novex_log({"--origin=Newington CT", "station"}, {"LANG=C"}).out,
              "station settings: " + path +
                  "\norigin = NEWINGTON CT  (--origin)\nstation = W1AW  (" + path + " line 1)\n");
    // A byte-order mark that an editor put first is no part of the first setting.
    write_station_file("\xEF\xBB\xBFstation = w1aw\r\norigin = Z\xc3\xbcrich\r\n");
    EXPECT_EQ(run_novex_log({"station"}).out,
              "station settings: " + path + "\norigin = Z\u00fcRICH  (" + path +
                  " line 2)\nstation = W1AW  (" + path + " line 1)\n");
    // A FIFO in its place is refused at once, not waited on.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const auto fifo = run_novex_log({"station"}, {"LANG=C.UTF-8"}, 20);
    EXPECT_EQ(fifo.err,
              "novex-log: cannot read the station settings " + path + ": not a regular file\n");
    EXPECT_EQ(fifo.status, 2);
    std::filesystem::remove(path);
    const auto home = run_novex_log({"station"}, {"XDG_CONFIG_HOME=relative", "HOME=/home/op"});
    EXPECT_TRUE(
        home.out.starts_with("station settings: /home/op/.config/novex/station (no such file)\n"))
        << home.out;
}

TEST(LogCommands, BadInputIsOneLineOnStandardErrorAndNothingOnOutput) {
    LogFolder log;
    MessageForm empty;
    empty.message_number = "7";
    testing::write_messages({empty});
    const std::string path = (std::filesystem::current_path() / "config/novex/station").string();
    struct Bad {
        std::string station;  // the station file, when there is one
        std::vector<std::string> args;
        std::string err;
        int status = 2;  // an error; 1 for a record that is not there
    };
    const Bad bad[] = {
        {"", {"check", "99"}, "the log holds no message number 99", 1},
        {"", {"radiogram", "#9"}, "the log holds no record #9", 1},
        {"",
         {"check"},
         "check: no record named; give #N (the Nth), -N or '#-N' (the Nth from the end; the "
         "shell takes an unquoted #-N for a comment) or a message number"},
        {"",
         {"--origin", "\xe2\x98\x83", "radiogram", "42"},
         "--origin holds \xe2\x98\x83, which a message cannot hold"},
        {"", {"--origin"}, "--origin needs a place of origin"},
        {"", {"station", "x"}, "station: unexpected argument 'x' (novex-log --help)"},
        {"origin NEWINGTON CT\n",
         {"radiogram", "42"},
         "station settings " + path + " line 1: give a setting as key = value (origin or station)"},
        {"# mine\n\nplace = HOME\n",
         {"station"},
         "station settings " + path + " line 3: no setting named 'place' (origin or station)"},
        {"origin = A\nstation = B\norigin = C\n",
         {"radiogram", "42"},
         "station settings " + path + " line 3: origin is set twice (first at line 1)"},
        {"station =\n", {"station"}, "station settings " + path + " line 1: station has no value"},
        // Control codes from the file are shown, never sent to the terminal.
        {"pla\x1b[2Jce = HOME\n",
         {"station"},
         "station settings " + path +
             " line 1: no setting named 'pla\\x1B[2Jce' (origin or station)"},
        {"origin = A\x1b"
         "B\n",
         {"radiogram", "42"},
         "station settings " + path +
             " line 1: the value of origin holds \\x1B, which a message cannot hold"},
        {"origin = \xff\n",
         {"radiogram", "42"},
         "station settings " + path + " line 1: the value of origin is not UTF-8"},
    };
    for (const Bad& b : bad) {
        std::filesystem::remove_all("config");
        if (!b.station.empty()) write_station_file(b.station);
        const auto run = run_novex_log(b.args);
        EXPECT_EQ(run.err, "novex-log: " + b.err + "\n") << b.args[0];
        EXPECT_EQ(run.status, b.status) << b.args[0];
        EXPECT_EQ(run.out, "") << b.args[0];
    }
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

// The rescue file is the operator's own, not the folder's: listed with no log in the folder, as
// after a crash in the first message.
TEST(LogCommands, RescuedListsTheRescueFileWhereNoLogIsYet) {
    testing::ScratchWorkDir dir;
    const std::string state =
        "XDG_STATE_HOME=" + (std::filesystem::current_path() / "state").string();
    const auto empty = run_novex_log({"rescued"}, {"LANG=C", state});
    EXPECT_EQ(empty.err, "");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out,
              "no rescued messages (" +
                  (std::filesystem::current_path() / "state/novex/rescued.txt").string() + ")\n");
}

TEST(LogCommands, TheLogIsFoundInAnyCaseAndEveryFailureGoesToStandardError) {
    testing::ScratchWorkDir dir;
    const auto none = run_novex_log({"list"});
    EXPECT_EQ(none.err,
              "novex-log: there is no log NOVEX.TXT in this folder (--log names another)\n");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");

    testing::write_messages({worked_example_form()});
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
              "novex-log: list: unknown option '--xml' (novex-log --help)\n");
    const auto help = run_novex_log({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"list", "show", "search", "radiogram", "check", "station", "form",
                                "print", "verify", "stats", "rescued", "recover"})
        EXPECT_NE(help.out.find("\n  " + std::string(command) + " "), std::string::npos) << command;
}

// The commands that read the log on several threads answer byte for byte as one scanner does
// (the program run on one processor), on a damaged log of many windows: records whose header
// lines read more than one way, cut and damaged records, stray bytes, records inside records.
TEST(LogCommands, AnswerOnSeveralThreadsAsOnOneProcessor) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: no threads to compare";
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        CPU_SET(cpu, &one);
        break;
    }
    testing::ScratchWorkDir dir;
    std::string log;
    for (unsigned seed = 1; log.size() < (6u << 20); ++seed) log += testing::damaged_log(seed);
    testing::write_bytes("NOVEX.TXT", log);
    const std::vector<std::vector<std::string>> commands = {
        {"list"},   {"list", "--json"},     {"list", "--csv"}, {"search", "SAMPLE"},
        {"verify"}, {"verify", "--copies"}, {"stats"}};
    for (const std::vector<std::string>& command : commands) {
        std::vector<std::string> args = {"--log", "NOVEX.TXT"};
        args.insert(args.end(), command.begin(), command.end());
        const auto threads = run_novex_log(args);
        // The child takes this thread's processors.
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        const auto single = run_novex_log(args);
        ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
        SCOPED_TRACE(args.back());
        EXPECT_FALSE(single.out.empty());
        EXPECT_TRUE(threads.out == single.out)
            << threads.out.size() << " bytes beside " << single.out.size();
        EXPECT_EQ(threads.err, single.err);
        EXPECT_EQ(threads.status, single.status);
    }
}

}  // namespace
}  // namespace novex
