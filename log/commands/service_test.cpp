// service through the real novex-log: ARL SIXTY SEVEN and the HXC delivery report written into
// the log as this station's next message (the record compared with one set down here) and
// printed as a radiogram; the numbering rule; the refusals. And report's counts from a log and
// its handling through the real program.
#include <gtest/gtest.h>

#include <filesystem>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"
#include "log/reader/handling_record.h"
#include "record/message_record.h"

namespace novex {
namespace {

using testing::run_novex_log;

const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

struct Station {
    testing::ScratchWorkDir dir;
    std::string year = handling_time_now().substr(0, 4);
    Station() {
        // This station's own messages: 5 and 7 this year, 9 last year, one not of figures; and
        // the worked example from N0ORIG, to be answered.
        std::vector<MessageForm> forms;
        for (const auto& [number, date] :
             {std::pair<std::string, std::string>{"5", year + "-01-02"},
              {"9", std::to_string(std::stoi(year) - 1) + "-12-30"},
              {"7", year + "-02-03"},
              {"12A", year + "-02-04"}}) {
            MessageForm own = testing::worked_example_form();
            own.origin_call = "W1AW";
            own.message_number = number;
            own.date = date;
            forms.push_back(own);
        }
        forms.push_back(testing::worked_example_form());
        testing::write_messages(forms);
        std::filesystem::create_directories("config/novex");
        testing::write_bytes("config/novex/station", "origin = NEWINGTON CT\nstation = W1AW\n");
    }
};

// The service message as the record should hold it, for a run at `at`.
MessageForm service(const std::string& at, const std::string& text_1, const std::string& text_2) {
    MessageForm f;
    f.your_call = "W1AW";
    f.origin_call = "W1AW";
    f.priority = "ROUTINE";
    f.date = std::string(months[std::stoi(at.substr(5, 2)) - 1]) + " " +
             std::to_string(std::stoi(at.substr(8, 2)));
    f.utc_time = at.substr(11, 2) + at.substr(14, 2) + "Z";
    f.message_number = "8";
    f.to = "N0ORIG";
    f.from_call = "W1AW";
    f.text_lines[0] = text_1;
    f.text_lines[1] = text_2;
    f.text_lines[2] = "END";
    f.signature = "W1AW";
    return f;
}

// The run's service message compared with the one expected at the minute before or after it.
void expect_service(const std::vector<std::string>& args, const std::string& text_1,
                    const std::string& text_2, const std::string& check) {
    const std::string log = testing::read_bytes("NOVEX.TXT");
    const std::string before = handling_time_now();
    const auto run = run_novex_log(args);
    const std::string after = handling_time_now();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    bool matched = false;
    for (const std::string& at : {before, after}) {
        const MessageForm f = service(at, text_1, text_2);
        if (testing::read_bytes("NOVEX.TXT") != log + format_message_record(f)) continue;
        matched = true;
        EXPECT_EQ(run.out, "NR 8 R W1AW " + check + " NEWINGTON CT " + f.utc_time + " " + f.date +
                               "\nN0ORIG\nBT\n" + text_1 + "\n" + text_2 + "\nBT\nW1AW\nAR\n");
        EXPECT_EQ(testing::read_bytes("8"), format_message_record(f, RecordTarget::Copy));
    }
    EXPECT_TRUE(matched) << testing::read_bytes("NOVEX.TXT").substr(log.size());
}

TEST(Service, UndeliverableIsArlSixtySevenAsTheStationsNextMessage) {
    Station s;
    expect_service({"service", "42", "--undeliverable", "no such address"}, "ARL SIXTY SEVEN 42 NO",
                   "SUCH ADDRESS", "ARL 7");
}

TEST(Service, TheDeliveryReportIsArlFortySevenWithTheTimeOfDelivery) {
    Station s;
    ASSERT_EQ(run_novex_log({"handled", "42", "--delivered-to", "PAT SAMPLE", "--by", "phone",
                             "--at", "2026-12-21 1415"})
                  .status,
              0);
    expect_service({"service", "42", "--delivered"}, "ARL FORTY SEVEN 42 PAT", "SAMPLE DEC 21 1415",
                   "ARL 9");
}

TEST(Service, RefusalsWriteNothing) {
    Station s;
    const std::string log = testing::read_bytes("NOVEX.TXT");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"service", "42", "--delivered"},
         "service: record #5 has no delivery recorded (novex-log handled 42 --delivered-to NAME)"},
        {{"service", "5", "--undeliverable", "X"},
         "service: record #1 is this station's own message: there is no one to answer"},
        {{"service", "#9", "--delivered"}, "the log holds no record #9"},
        {{"service", "42"}, "service: give one of --undeliverable REASON and --delivered"},
        {{"service", "42", "--undeliverable", " "}, "service: --undeliverable needs the reason"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const auto run = run_novex_log(c.args);
        EXPECT_EQ(run.err, "novex-log: " + c.err + "\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), log);
    }
}

TEST(Report, CountsTheMonthFromTheLogAndItsHandling) {
    testing::ScratchWorkDir dir;
    MessageForm own = testing::worked_example_form();
    own.from_call = own.your_call;
    own.date = "2026-12-03";
    MessageForm third = testing::worked_example_form();
    third.date = "2026-12-04";
    third.message_number = "43";
    testing::write_messages({testing::worked_example_form(), own, third});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"#1", "--received-from", "K1ABC", "--at", "2026-12-01 1000"},
          {"#1", "--delivered-to", "PAT", "--at", "2026-12-02 1000"},
          {"#3", "--sent-to", "K1ABC", "--at", "2026-12-05 1000"},
          {"#3", "--sent-to", "K1ABC", "--at", "2026-11-05 1000"}}) {
        std::vector<std::string> a = {"handled"};
        a.insert(a.end(), args.begin(), args.end());
        ASSERT_EQ(run_novex_log(a).status, 0);
    }
    const auto text = run_novex_log({"report", "--month", "2026-12"});
    EXPECT_EQ(text.out,
              "Station activity report, 2026-12\n"
              "ORIGINATED     1\nRECEIVED       1\nSENT           1\nDELIVERED      1\n"
              "TOTAL          4\n\nNot counted:\n"
              "#2 NR 42: the station's own message (FROM CALL is YOUR CALL or no sender), with no "
              "handling recorded\n");
    EXPECT_EQ(text.status, 0);
    const auto json = run_novex_log({"report", "--month", "2026-11", "--json"});
    EXPECT_EQ(json.out,
              "{\"month\":\"2026-11\",\"originated\":0,\"received\":0,\"sent\":1,\"delivered\":0,"
              "\"total\":1,\"not_counted\":[]}\n");
    const auto bad = run_novex_log({"report", "--month", "2026-13"});
    EXPECT_EQ(bad.err, "novex-log: report: give the month as YYYY-MM, not '2026-13'\n");
    EXPECT_EQ(bad.status, 2);
}

}  // namespace
}  // namespace novex
