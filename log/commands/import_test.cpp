// import through the real novex-log: the radiogram's text layout (the worked example as
// `novex-log radiogram` prints it, an ARL text in flmsg's plain text, twelve text lines), each
// into a fresh log compared byte for byte with the record written out by the record's own
// formatter from a form set down here; the handling entry each gets; a check that is not the
// count; once, --again and --dry-run; an import cut off between the record and its entry; and
// every refusal: one line, status 2, nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/pat_station.h"
#include "log/commands/testing/run_novex_log.h"
#include "log/reader/handling_record.h"
#include "record/message_record.h"

namespace novex {
namespace {

using testing::run_novex_log;

// A folder whose station is W1AW, placed at NEWINGTON CT.
struct Station {
    testing::ScratchWorkDir dir;
    Station() {
        std::filesystem::create_directories("config/novex");
        testing::write_bytes("config/novex/station", "origin = NEWINGTON CT\nstation = W1AW\n");
    }
};

const std::string worked_example_text =
    "NR 42 R HXG N0ORIG 6 NEWINGTON CT 1830Z MAR 5\n"
    "PAT SAMPLE\n12 ELM STREET\nAPT 3\nSPRINGFIELD IL 12345\n(555)555-0100\n"
    "BT\nHAPPY BIRTHDAY FROM ALL OF\nUS\nBT\nSAMPLE CLUB\nAR\n";

MessageForm worked_example_received() {
    MessageForm f;
    f.your_call = "W1AW";
    f.origin_call = "N0ORIG";
    f.priority = "ROUTINE";
    f.handling = "HXG";
    f.date = "MAR 5";
    f.utc_time = "1830Z";
    f.message_number = "42";
    f.to = "PAT SAMPLE";
    f.address_line_1 = "12 ELM STREET";
    f.address_line_2 = "APT 3";
    f.city = "SPRINGFIELD";
    f.state = "IL";
    f.zip_code = "12345";
    f.telephone = "(555)555-0100";
    f.text_lines[0] = "HAPPY BIRTHDAY FROM ALL OF";
    f.text_lines[1] = "US";
    f.text_lines[2] = "END";
    f.signature = "SAMPLE CLUB";
    return f;
}

struct Received {
    std::string name, text;
    MessageForm form;
    std::string origin, check;
};

std::vector<Received> received_cases() {
    std::vector<Received> cases;
    cases.push_back(
        {"worked example", worked_example_text, worked_example_received(), "NEWINGTON CT", "6"});

    MessageForm arl;
    arl.your_call = "W1AW";
    arl.origin_call = "K1ABC";
    arl.priority = "PRIORITY";
    arl.date = "DEC 20";
    arl.message_number = "7";
    arl.to = "JO EXAMPLE";
    arl.city = "SHELBYVILLE";
    arl.state = "IL";
    arl.text_lines[0] = "ARL FIFTY ARL SIXTY ONE";
    arl.text_lines[1] = "END";
    arl.signature = "MOM";
    cases.push_back({"an ARL text in flmsg's plain text",
                     "Formated for CW/Voice: T\n7 P K1ABC ARL 5 NEWINGTON CT DEC 20\n"
                     "jo example\nShelbyville IL\n\nBT\nARL FIFTY ARL SIXTY ONE\nBT\nMom\nAR\n",
                     arl, "NEWINGTON CT", "ARL 5"});

    MessageForm twelve;
    twelve.your_call = "W1AW";
    twelve.origin_call = "KB1XYZ";
    twelve.priority = "WELFARE";
    twelve.date = "JAN 2";
    twelve.utc_time = "0930Z";
    twelve.message_number = "9";
    twelve.to = "FRED BLOGGS";
    twelve.telephone = "860 555 0199";
    std::string text;
    const char* const words[] = {"ONE",   "TWO",   "THREE", "FOUR", "FIVE",   "SIX",
                                 "SEVEN", "EIGHT", "NINE",  "TEN",  "ELEVEN", "TWELVE"};
    for (size_t k = 0; k < 12; ++k) {
        twelve.text_lines[k] = std::string("LINE ") + words[k];
        text += twelve.text_lines[k] + "\r\n";
    }
    twelve.signature = "ANN";
    cases.push_back({"twelve text lines",
                     "NR 9 W KB1XYZ 24 HARTFORD CT 0930Z JAN 2\r\nFRED BLOGGS\r\n860 555 0199\r\n"
                     "BT\r\n" +
                         text + "BT\r\nANN\r\nAR\r\n",
                     twelve, "HARTFORD CT", "24"});
    return cases;
}

TEST(Import, TheTextLayoutBecomesTheRecordTheEditorWouldWrite) {
    for (const Received& c : received_cases()) {
        SCOPED_TRACE(c.name);
        Station s;
        testing::write_bytes("in.txt", c.text);
        const auto run = run_novex_log({"import", "in.txt"});
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        const std::string record = format_message_record(c.form);
        EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), record);
        EXPECT_EQ(testing::read_bytes(c.form.message_number),
                  format_message_record(c.form, RecordTarget::Copy));
        const HandlingFile h = parse_handling_file(testing::read_bytes("NOVEX.HND"));
        ASSERT_EQ(h.entries.size(), 1u);
        ASSERT_TRUE(h.problems.empty());
        const HandlingEntry& e = h.entries[0];
        EXPECT_EQ(e.kind, HandlingKind::Received);
        EXPECT_EQ(e.record_offset, 0u);
        EXPECT_EQ(e.record_digest, record_digest(record));
        EXPECT_EQ(e.origin, c.origin);
        EXPECT_EQ(e.check, c.check);
        EXPECT_EQ(e.source, "TEXT " + record_digest(c.text));
        EXPECT_EQ(run.out, "in.txt: NR " + c.form.message_number + " in the log, received at " +
                               e.at + " (place of origin " + c.origin + ", check " + c.check +
                               ")\n");
    }
}

TEST(Import, OnceUnlessAgainAndNothingOnADryRun) {
    Station s;
    testing::write_bytes("in.txt", worked_example_text);
    const auto dry = run_novex_log({"import", "--dry-run", "in.txt"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_TRUE(dry.out.starts_with("in.txt: would be written to the log as:\n  ====")) << dry.out;
    EXPECT_FALSE(std::filesystem::exists("NOVEX.TXT"));
    EXPECT_FALSE(std::filesystem::exists("NOVEX.HND"));

    ASSERT_EQ(
        run_novex_log({"import", "in.txt", "--received-from", "k1abc", "--net", "ctn"}).status, 0);
    const std::string record = format_message_record(worked_example_received());
    const std::string log = testing::read_bytes("NOVEX.TXT");
    const std::string handling = testing::read_bytes("NOVEX.HND");
    const HandlingFile h = parse_handling_file(handling);
    ASSERT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.entries[0].who, "K1ABC");
    EXPECT_EQ(h.entries[0].by, "CTN");

    const auto again = run_novex_log({"import", "in.txt"});
    EXPECT_EQ(again.out, "in.txt: imported before (NR 42, " + h.entries[0].at +
                             "); --again imports it once more\n");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), log);
    EXPECT_EQ(testing::read_bytes("NOVEX.HND"), handling);

    ASSERT_EQ(run_novex_log({"import", "--again", "in.txt"}).status, 0);
    EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), record + record);
    EXPECT_EQ(parse_handling_file(testing::read_bytes("NOVEX.HND")).entries.size(), 2u);
    EXPECT_EQ(run_novex_log({"verify"}).status, 0);
}

// A run that stopped after the record was in the log, before its entry: the next one writes
// the entry for the record already there, not a second record.
TEST(Import, AnImportCutOffBeforeItsEntryIsFinishedNotRepeated) {
    Station s;
    const std::string record = format_message_record(worked_example_received());
    testing::write_bytes("NOVEX.TXT", record);
    testing::write_bytes("in.txt", worked_example_text);
    ASSERT_EQ(run_novex_log({"import", "in.txt"}).status, 0);
    EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), record);
    const HandlingFile h = parse_handling_file(testing::read_bytes("NOVEX.HND"));
    ASSERT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.entries[0].record_offset, 0u);
}

TEST(Import, ACheckThatIsNotTheCountIsKeptAndQueried) {
    Station s;
    std::string text = worked_example_text;
    text.replace(text.find(" 6 "), 3, " 7 ");
    testing::write_bytes("in.txt", text);
    const auto run = run_novex_log({"import", "in.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.ends_with(
        "in.txt: QUERY: the check as received is 7, the text counts 6 (kept as received; a relay "
        "sends it as 7/6)\n"))
        << run.out;
    const HandlingFile h = parse_handling_file(testing::read_bytes("NOVEX.HND"));
    ASSERT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.entries[0].check, "7");
}

TEST(Import, WhatDoesNotFitIsRefusedInOneLineAndNothingIsWritten) {
    Station s;
    testing::write_messages({testing::worked_example_form()});
    const std::string log = testing::read_bytes("NOVEX.TXT");
    // flmsg's radiogram file as novex-log writes it, for the cut one.
    // The worked example was relayed from N0ORIG: its place of origin is given.
    ASSERT_EQ(run_novex_log({"--origin", "NEWINGTON CT", "flmsg", "42", "-o", "whole.m2s"}).status,
              0);
    const std::string m2s = testing::read_bytes("whole.m2s");
    std::string long_to = worked_example_text;
    long_to.replace(long_to.find("PAT SAMPLE"), 10, std::string(300, 'P'));
    std::string thirteen = worked_example_text;
    thirteen.replace(thirteen.find("US\n"), 3, "US\nA\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK\n");
    std::string euro = worked_example_text;
    euro.replace(euro.find("US\n"), 3, "US \xE2\x82\xAC\n");
    struct Case {
        std::string name, bytes;
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"cut.m2s",
         m2s.substr(0, m2s.find(":msg:") + 12),
         {},
         "cut.m2s: it is cut short (the field :msg: ends early)"},
        {"long.txt", long_to, {}, "long.txt: its to has 300 characters, a field holds 255"},
        {"thirteen.txt", thirteen, {}, "thirteen.txt: its text has 13 lines, the form holds 12"},
        {"euro.txt",
         euro,
         {},
         "euro.txt: its text holds \xE2\x82\xAC, which a message cannot hold"},
        {"letter.txt",
         "Dear Pat,\nhappy birthday.\n",
         {},
         "letter.txt: its preamble 'DEAR PAT,' has no precedence (R, P, W or EMERGENCY) after the "
         "number"},
        {"nopreamble.txt", "\n\n", {}, "nopreamble.txt: it holds no radiogram (no preamble)"},
        {"",
         "",
         {"missing.txt"},
         "missing.txt: cannot be read (a missing file, or more than a radiogram)"},
        {"", "", {"whole.m2s", "--winlink"}, "give files or --winlink, not both ('whole.m2s')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + c.err);
        std::vector<std::string> args = {"import"};
        if (!c.name.empty()) {
            testing::write_bytes(c.name, c.bytes);
            args.push_back(c.name);
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_novex_log(args);
        EXPECT_EQ(run.err, "novex-log: import: " + c.err + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), log);
        EXPECT_FALSE(std::filesystem::exists("NOVEX.HND"));
    }
    // One bad file among good ones: none of them is written.
    testing::write_bytes("good.txt", worked_example_text);
    const auto mixed = run_novex_log({"import", "good.txt", "long.txt"});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), log);
    EXPECT_FALSE(std::filesystem::exists("NOVEX.HND"));
}

TEST(Import, AMailboxThatDoesNotExistIsRefused) {
    if (!testing::pat_installed()) GTEST_SKIP() << "pat-winlink is not installed";
    testing::ScratchWorkDir dir;
    testing::PatStation b(dir / "b", "N0BBB");
    std::vector<std::string> env = b.environment();
    const auto run = run_novex_log({"import", "--winlink", "--mailbox", "/nonexistent"}, env);
    EXPECT_EQ(run.err, "novex-log: import: there is no mailbox /nonexistent\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(std::filesystem::exists("NOVEX.TXT"));
}

}  // namespace
}  // namespace novex
