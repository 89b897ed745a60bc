// winlink through the real novex-log and the real pat, each station in its own scratch
// folders: the batch rule, the call sign's sources, the refusals, the texts that go to pat.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <future>
#include <regex>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/pat_station.h"
#include "log/commands/testing/run_novex_log.h"
#include "platform/files/file_lock.h"
#include "record/message_record.h"

namespace novex {
namespace {

using testing::PatStation;
using testing::run_novex_log;

class WinlinkHandOff : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::pat_installed()) GTEST_SKIP() << "pat-winlink is not installed";
    }
    static MessageForm form(const std::string& number, const std::string& date,
                            const std::string& text) {
        MessageForm f = testing::worked_example_form();
        f.message_number = number;
        f.date = date;
        f.text_lines[0] = text;
        return f;
    }
    // The body of a message file of pat's mailbox.
    static std::string body_of(const std::filesystem::path& file) {
        const std::string bytes = testing::read_bytes(file);
        const size_t head = bytes.find("\r\n\r\n");
        return head == std::string::npos ? "(no head)" : bytes.substr(head + 4);
    }
    static std::string with_crlf(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }
    testing::ScratchWorkDir dir;
};

TEST_F(WinlinkHandOff, EachMessageOnceUnlessAgain) {
    testing::write_messages({form("42", "2026-03-05", "ONE"), form("43", "MAR 6", "TWO"),
                             form("44", "MAR 7", "THREE")});
    // The log last changed in 2026, which dates MAR 6 and MAR 7.
    const timeval changed[2] = {{1798000000, 0}, {1798000000, 0}};
    ASSERT_EQ(::utimes("NOVEX.TXT", changed), 0);
    PatStation a(dir / "a", "N0AAA");
    const std::string queued = ": in N0AAA's outbox for N0BBB, subject \"NR ";
    struct Step {
        std::vector<std::string> args;
        std::string out;
        size_t outbox;
    };
    const Step steps[] = {
        {{"winlink", "--since", "2026-03-06", "--to", "N0BBB"},
         "#2 NR 43" + queued + "43 R SPRINGFIELD IL\"\n#3 NR 44" + queued +
             "44 R SPRINGFIELD IL\"\n",
         2},
        {{"winlink", "--all", "--to", "N0BBB"},
         "#1 NR 42" + queued + "42 R SPRINGFIELD IL\"\n#2 NR 43: handed to pat before",
         3},
        {{"winlink", "#1", "--to", "N0BBB"}, "#1 NR 42: handed to pat before", 3},
        {{"winlink", "42..#2", "--to", "N0BBB", "--again"},
         "#1 NR 42" + queued + "42 R SPRINGFIELD IL\"\n#2 NR 43" + queued +
             "43 R SPRINGFIELD IL\"\n",
         5},
    };
    for (const Step& step : steps) {
        const auto run = run_novex_log(step.args, a.environment());
        EXPECT_EQ(run.out.substr(0, step.out.size()), step.out) << step.args[1];
        EXPECT_EQ(run.err, "") << step.args[1];
        EXPECT_EQ(run.status, 0) << step.args[1];
        EXPECT_EQ(a.messages("out").size(), step.outbox) << step.args[1];
    }
    // The ledger beside the station settings: one line for each message handed over.
    const std::string ledger = testing::read_bytes(a.config_folder() / "novex" / "winlink-sent");
    EXPECT_TRUE(std::regex_match(
        ledger, std::regex("([0-9a-f]{16} 20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}Z "
                           "N0AAA NR 4[234]\n){5}")))
        << ledger;
    // A message corrected under the same number is a new message.
    testing::write_messages({form("43", "MAR 6", "TWO CORRECTED")});
    const auto run = run_novex_log({"winlink", "43", "--to", "N0BBB"}, a.environment());
    EXPECT_EQ(run.out, "#4 NR 43" + queued + "43 R SPRINGFIELD IL\"\n");
    EXPECT_EQ(a.messages("out").size(), 6u);
    // Nothing dated that late: nothing to hand over.
    const auto none =
        run_novex_log({"winlink", "--since", "2027-01-01", "--to", "N0BBB"}, a.environment());
    EXPECT_EQ(none.out, "no record dated 2027-01-01 or later; nothing handed to pat\n");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(a.messages("out").size(), 6u);
}

TEST_F(WinlinkHandOff, ABatchStoppedByPatKeepsWhatItQueuedAndNothingElse) {
    testing::write_messages(
        {form("42", "MAR 5", "ONE"), form("43", "MAR 6", "TWO"), form("44", "MAR 7", "THREE")});
    PatStation a(dir / "a", "N0AAA");
    // A pat-winlink in front of the real one that refuses the message numbered 43.
    const std::filesystem::path shim = dir / "shim";
    std::filesystem::create_directories(shim);
    testing::write_bytes(shim / "pat-winlink",
                         "#!/bin/sh\n"
                         "body=$(cat)\n"
                         "case \"$body\" in 'NR 43 '*) echo 'disk on fire' >&2; exit 1;; esac\n"
                         "printf '%s\\n' \"$body\" | exec /usr/bin/pat-winlink \"$@\"\n");
    std::filesystem::permissions(shim / "pat-winlink", std::filesystem::perms::owner_all);
    std::vector<std::string> env = a.environment();
    env.back() = "PATH=" + shim.string() + ":/usr/bin:/bin";

    const auto stopped = run_novex_log({"winlink", "--all", "--to", "N0BBB"}, env);
    EXPECT_EQ(stopped.out,
              "#1 NR 42: in N0AAA's outbox for N0BBB, subject \"NR 42 R SPRINGFIELD IL\"\n");
    EXPECT_EQ(stopped.err, "novex-log: winlink: pat-winlink refused the message: disk on fire\n");
    EXPECT_EQ(stopped.status, 2);
    EXPECT_EQ(a.messages("out").size(), 1u);

    const auto rest = run_novex_log({"winlink", "--all", "--to", "N0BBB"}, a.environment());
    EXPECT_EQ(rest.out.substr(0, 34), "#1 NR 42: handed to pat before (20");
    EXPECT_NE(rest.out.find("\n#2 NR 43: in N0AAA's outbox"), std::string::npos) << rest.out;
    EXPECT_NE(rest.out.find("\n#3 NR 44: in N0AAA's outbox"), std::string::npos) << rest.out;
    EXPECT_EQ(a.messages("out").size(), 3u);
}

TEST_F(WinlinkHandOff, AHandOffWaitsForTheOneHoldingTheLedger) {
    testing::write_messages({testing::worked_example_form()});
    PatStation a(dir / "a", "N0AAA");
    std::filesystem::create_directories(a.config_folder() / "novex");
    const std::string lock_path = (a.config_folder() / "novex" / "winlink-sent.lock").string();
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(lock_file(lock, 0).state, LockState::Locked);
    auto run = std::async(std::launch::async, [&] {
        return run_novex_log({"winlink", "#1", "--to", "N0BBB"}, a.environment());
    });
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
    EXPECT_EQ(a.messages("out").size(), 0u);
    unlock_file(lock);
    ::close(lock);
    const auto done = run.get();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(a.messages("out").size(), 1u);
}

TEST_F(WinlinkHandOff, TheCallSignFromTheOptionOrPat) {
    testing::write_messages({testing::worked_example_form()});
    struct Case {
        std::string pat_call, station_file;
        std::vector<std::string> extra;
        std::string outbox_call;
    };
    const Case cases[] = {
        {"N0AAA", "", {}, "N0AAA"},
        {"N0AAA", "", {"--mycall", "n0ddd"}, "N0DDD"},
        // The station setting is not pat's call (the worked example is then the station's own).
        {"N0AAA", "origin = NEWINGTON CT\nstation = N0ORIG\n", {}, "N0AAA"},
    };
    int k = 0;
    for (const Case& c : cases) {
        PatStation a(dir / ("a" + std::to_string(k++)), c.pat_call);
        if (!c.station_file.empty()) a.set_station_settings(c.station_file);
        std::vector<std::string> args{"winlink", "#1", "--to", "N0BBB"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto run = run_novex_log(args, a.environment());
        EXPECT_EQ(run.out, "#1 NR 42: in " + c.outbox_call +
                               "'s outbox for N0BBB, subject \"NR 42 R SPRINGFIELD IL\"\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(a.messages("out", c.outbox_call).size(), 1u) << c.outbox_call;
    }
}

// A station where pat was never set up, or set up without a call sign: one line naming pat's
// configure and its file, nothing queued, and pat's configuration left as it was found (none
// made where there was none), whatever else names a call.
TEST_F(WinlinkHandOff, PatNotSetUpIsNamedAndLeftAsFound) {
    testing::write_messages({testing::worked_example_form()});
    struct Case {
        bool configured;  // pat's configuration file there, with no call sign in it
        std::vector<std::string> extra;
        std::string station_file;
    };
    const Case cases[] = {
        {false, {}, ""},
        {false, {"--mycall", "N0DDD"}, "origin = NEWINGTON CT\nstation = N0CCC\n"},
        {true, {}, "origin = NEWINGTON CT\nstation = N0CCC\n"},
        {true, {"--mycall", "N0DDD"}, ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        PatStation a(dir / ("a" + std::to_string(k++)), "");
        const std::filesystem::path config = a.config_folder() / "pat" / "config.json";
        if (!c.configured) std::filesystem::remove(config);
        const std::string before = c.configured ? testing::read_bytes(config) : "";
        if (!c.station_file.empty()) a.set_station_settings(c.station_file);
        std::vector<std::string> args{"winlink", "#1", "--to", "N0BBB"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto run = run_novex_log(args, a.environment());
        EXPECT_EQ(run.err,
                  c.configured
                      ? "novex-log: winlink: pat's configuration " + config.string() +
                            " holds no call sign: run pat-winlink configure and set mycall; "
                            "nothing handed to pat\n"
                      : "novex-log: winlink: pat is not set up: run pat-winlink configure and set "
                        "mycall, your call sign, in " +
                            config.string() + "; nothing handed to pat\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(std::filesystem::exists(config), c.configured);
        if (c.configured) {
            EXPECT_EQ(testing::read_bytes(config), before);
        }
        for (const char* call : {"N0CCC", "N0DDD"}) EXPECT_EQ(a.messages("out", call).size(), 0u);
        EXPECT_FALSE(std::filesystem::exists(a.config_folder() / "novex" / "winlink-sent"));
    }
}

TEST_F(WinlinkHandOff, EveryRefusalIsOneLineAndQueuesNothing) {
    testing::write_messages({testing::worked_example_form()});
    testing::ScratchDir empty_path;
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string pat_call = "N0AAA";
        bool no_pat = false, broken_outbox = false;
    };
    const std::string refused = "novex-log: winlink: bad address ";
    const Case cases[] = {
        {{"winlink", "#9", "--to", "N0BBB"}, "novex-log: the log holds no record #9\n"},
        {{"winlink", "77", "--to", "N0BBB"}, "novex-log: the log holds no message number 77\n"},
        {{"winlink", "#1"},
         "novex-log: winlink: give the addresses with --to (a call sign or an e-mail address)\n"},
        {{"winlink", "--to", "N0BBB"},
         "novex-log: winlink: give a record (#N, #-N or a message number), a range SEL..SEL, "
         "--all or --since YYYY-MM-DD\n"},
        {{"winlink", "#1", "--to", "N0 BBB"},
         refused + "'N0 BBB': an address holds no blanks or control characters\n"},
        {{"winlink", "#1", "--to", "N0BBB", "--cc", "-x"},
         refused + "'-x': an address cannot begin with '-'\n"},
        {{"winlink", "#1", "--to", "N0BBB,N0CCC"},
         refused + "'N0BBB,N0CCC': one address to each --to or --cc\n"},
        {{"winlink", "#1", "--to", "joe@"},
         refused + "'joe@': an address holds one '@' between a name and a place\n"},
        {{"winlink", "#1", "--to", "N0BBB", "--subject", "TWO\nLINES"},
         "novex-log: winlink: a subject is one line without control characters\n"},
        {{"winlink", "--since", "MAR 5", "--to", "N0BBB"},
         "novex-log: winlink: give the date as YYYY-MM-DD, not 'MAR 5'\n"},
        {{"winlink", "#1", "--to", "N0BBB"},
         "novex-log: winlink: pat-winlink is not installed (Debian: apt-get install pat); "
         "nothing handed to pat\n",
         "N0AAA",
         true},
        {{"winlink", "#1", "--to", "N0BBB", "--mycall", "N0DDD"},
         "novex-log: winlink: pat-winlink refused the message: mkdir OUTBOX: not a directory\n",
         "N0AAA",
         false,
         true},
    };
    int k = 0;
    for (const Case& c : cases) {
        PatStation a(dir / ("a" + std::to_string(k++)), c.pat_call);
        if (c.pat_call.empty()) a.set_station_settings("origin = NEWINGTON CT\n");
        std::vector<std::string> env = a.environment();
        if (c.no_pat) env.back() = "PATH=" + empty_path.path().string();
        std::string err = c.err;
        if (c.broken_outbox) {
            // The outbox of the call given, which pat makes only when it composes.
            std::filesystem::create_directories(a.mailbox("out", "N0DDD").parent_path());
            testing::write_bytes(a.mailbox("out", "N0DDD"), "");
            err.replace(err.find("OUTBOX"), 6, a.mailbox("out", "N0DDD").string());
        }
        const auto run = run_novex_log(c.args, env);
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.out, "");
        // As grep: 1 for a record that is not there, 2 for every other refusal.
        EXPECT_EQ(run.status, c.err.find("the log holds no") != std::string::npos ? 1 : 2) << c.err;
        if (!c.broken_outbox) {
            EXPECT_EQ(a.messages("out").size(), 0u) << c.err;
        }
        EXPECT_FALSE(std::filesystem::exists(a.config_folder() / "novex" / "winlink-sent"))
            << c.err;
    }
}

TEST_F(WinlinkHandOff, EmptyFieldsAndCharactersIsoLatinCannotCarry) {
    MessageForm symbols = testing::worked_example_form();
    symbols.message_number = "43";
    symbols.text_lines[0] = "\x01 WE \xDB\xDB CAF\x82";  // ☺, █ (twice) and é
    // A record with every field empty, the message number too, as only a log written by hand
    // or another program holds it.
    testing::write_bytes("NOVEX.TXT",
                         format_message_record(MessageForm{}) + format_message_record(symbols));
    PatStation a(dir / "a", "N0AAA");
    a.set_station_settings("origin = NEWINGTON CT\n");

    const auto empty = run_novex_log({"winlink", "#1", "--to", "N0BBB"}, a.environment());
    EXPECT_EQ(empty.out, "#1 NR: in N0AAA's outbox for N0BBB, subject \"NR\"\n");
    EXPECT_EQ(empty.err,
              "novex-log: no station of origin: the record's ORIGIN CALL is empty and no "
              "station is set in " +
                  (a.config_folder() / "novex" / "station").string() +
                  ": the preamble leaves it out\n");
    EXPECT_EQ(empty.status, 0);
    const auto empty_radiogram = run_novex_log({"radiogram", "#1"}, a.environment());
    ASSERT_EQ(a.messages("out").size(), 1u);
    EXPECT_EQ(body_of(a.messages("out")[0]), with_crlf(empty_radiogram.out));

    std::filesystem::remove(a.messages("out")[0]);
    a.set_station_settings("origin = NEWINGTON CT\nstation = N0ORIG\n");
    const auto run = run_novex_log(
        {"winlink", "43", "--to", "N0BBB", "--cc", "N0CCC@winlink.org", "--subject", "Café ✓"},
        a.environment());
    EXPECT_EQ(run.err,
              "novex-log: winlink: #2 NR 43: '\u263A' cannot be carried in ISO-8859-1, sent as "
              "'?'\n"
              "novex-log: winlink: #2 NR 43: '\u2588' cannot be carried in ISO-8859-1, sent as "
              "'#'\n"
              "novex-log: winlink: the subject's '✓' cannot be carried in ISO-8859-1, sent as "
              "'?'\n");
    EXPECT_EQ(run.out, "#2 NR 43: in N0AAA's outbox for N0BBB and others, subject \"Café ✓\"\n");
    ASSERT_EQ(a.messages("out").size(), 1u);
    const std::string message = testing::read_bytes(a.messages("out")[0]);
    EXPECT_NE(message.find("\r\nCc: N0CCC\r\n"), std::string::npos) << message;
    EXPECT_NE(message.find("\r\nSubject: =?ISO-8859-1?q?Caf=E9_=3F?=\r\n"), std::string::npos)
        << message;
    EXPECT_EQ(
        body_of(a.messages("out")[0]),
        "NR 43 R HXG N0ORIG 7 NEWINGTON CT 1830Z MAR 5\r\nPAT SAMPLE\r\n12 ELM STREET\r\nAPT 3\r\n"
        "SPRINGFIELD IL 12345\r\n(555)555-0100\r\nBT\r\n? WE ## CAF\xE9 ALL\r\n"
        "OF US\r\nBT\r\nSAMPLE CLUB\r\nAR\r\n");
}

}  // namespace
}  // namespace novex
