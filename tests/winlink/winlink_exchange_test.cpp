// A message typed into the editor reaches another station's Winlink inbox: station N0AAA's
// outbox gets it from novex-log through pat's compose, N0AAA connects peer to peer over telnet
// on 127.0.0.1 to N0BBB, and N0BBB's pat gives back the radiogram, converted to ISO-8859-1 on
// the way and whole.
#include <gtest/gtest.h>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/pat_station.h"
#include "log/commands/testing/run_novex_log.h"
#include "log/reader/handling_record.h"
#include "record/message_record.h"

namespace novex {
namespace {

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// UTF-8 of the first 256 code points to ISO-8859-1.
std::string latin1_of(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F));
        }
    }
    return out;
}

TEST(WinlinkExchange, AMessageFromTheLogArrivesInTheOtherStationsInbox) {
    if (!testing::pat_installed()) GTEST_SKIP() << "pat-winlink is not installed";
    testing::ScratchWorkDir dir;
    MessageForm form = testing::worked_example_form();
    form.text_lines[1] = "ALL OF US AT THE CAF\x90";  // É, which ISO-8859-1 carries
    testing::write_messages({form});

    const int telnet_port = testing::free_loopback_port();
    const int http_port = testing::free_loopback_port();
    ASSERT_GT(telnet_port, 0);
    ASSERT_NE(telnet_port, http_port);
    testing::PatStation a(dir / "a", "N0AAA");
    testing::PatStation b(dir / "b", "N0BBB",
                          ", \"telnet\": {\"listen_addr\": \"127.0.0.1:" +
                              std::to_string(telnet_port) + "\", \"password\": \"\"}");
    ASSERT_TRUE(b.listen(telnet_port, http_port)) << b.listener_output();

    const auto handed = testing::run_novex_log({"winlink", "#1", "--to", "N0BBB"}, a.environment());
    EXPECT_EQ(handed.err, "");
    EXPECT_EQ(handed.out,
              "#1 NR 42: in N0AAA's outbox for N0BBB, subject \"NR 42 R SPRINGFIELD IL\"\n");
    EXPECT_EQ(handed.status, 0);
    ASSERT_EQ(a.messages("out").size(), 1u);

    const testing::PatResult connect =
        a.run({"connect", "telnet://127.0.0.1:" + std::to_string(telnet_port) + "/N0BBB"}, "", 30);
    EXPECT_EQ(connect.status, 0) << connect.out << connect.err;
    EXPECT_EQ(a.messages("out").size(), 0u);
    EXPECT_EQ(a.messages("sent").size(), 1u);

    const auto radiogram = testing::run_novex_log({"radiogram", "#1"}, a.environment());
    ASSERT_EQ(radiogram.status, 0);
    EXPECT_EQ(radiogram.err, "");
    EXPECT_TRUE(radiogram.out.starts_with("NR 42 R HXG N0ORIG 9 NEWINGTON CT 1830Z MAR 5\n"))
        << radiogram.out;
    const std::vector<std::string> mids = testing::json_strings(b.http("/api/mailbox/in"), "MID");
    ASSERT_EQ(mids.size(), 1u) << b.listener_output();
    const std::string message = b.http("/api/mailbox/in/" + mids[0]);
    const std::vector<std::string> bodies = testing::json_strings(message, "Body");
    ASSERT_EQ(bodies.size(), 1u) << message;
    EXPECT_EQ(without_cr(bodies[0]), radiogram.out);
    EXPECT_EQ(testing::json_strings(message, "Subject"),
              std::vector<std::string>{"NR 42 R SPRINGFIELD IL"});

    // As it travelled: plain text in ISO-8859-1, CR LF line ends.
    const std::vector<std::filesystem::path> in = b.messages("in");
    ASSERT_EQ(in.size(), 1u);
    const std::string stored = testing::read_bytes(in[0]);
    const size_t head_end = stored.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_NE(stored.substr(0, head_end).find("Content-Type: text/plain; charset=ISO-8859-1"),
              std::string::npos);
    std::string expected;
    for (char c : latin1_of(radiogram.out)) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(stored.substr(head_end + 4), expected);
    b.stop();
}

// The round trip between two stations: A's editor writes the message and winlink hands it to
// A's outbox (which A's handling record notes), A connects to B, and B imports it from its
// inbox: B's record holds A's fields with B's call as YOUR CALL, B's handling record says it was
// received from A through Winlink with A's place of origin and check, and a second import adds
// nothing.
TEST(WinlinkExchange, TheOtherStationImportsTheMessageIntoItsOwnLogOnce) {
    if (!testing::pat_installed()) GTEST_SKIP() << "pat-winlink is not installed";
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form()});
    const std::string a_log = testing::read_bytes("NOVEX.TXT");
    const int telnet_port = testing::free_loopback_port();
    const int http_port = testing::free_loopback_port();
    ASSERT_GT(telnet_port, 0);
    testing::PatStation a(dir / "a", "N0AAA");
    testing::PatStation b(dir / "b", "N0BBB",
                          ", \"telnet\": {\"listen_addr\": \"127.0.0.1:" +
                              std::to_string(telnet_port) + "\", \"password\": \"\"}");
    ASSERT_TRUE(b.listen(telnet_port, http_port)) << b.listener_output();
    ASSERT_EQ(testing::run_novex_log({"winlink", "#1", "--to", "N0BBB"}, a.environment()).status,
              0);
    const HandlingFile handed = parse_handling_file(testing::read_bytes("NOVEX.HND"));
    ASSERT_EQ(handed.entries.size(), 1u);
    EXPECT_EQ(handed.entries[0].kind, HandlingKind::Outbox);
    EXPECT_EQ(handed.entries[0].who, "N0BBB");
    EXPECT_EQ(handed.entries[0].by, "N0AAA");
    EXPECT_EQ(handed.entries[0].record_digest, record_digest(a_log));
    const testing::PatResult connect =
        a.run({"connect", "telnet://127.0.0.1:" + std::to_string(telnet_port) + "/N0BBB"}, "", 30);
    ASSERT_EQ(connect.status, 0) << connect.out << connect.err;
    b.stop();
    ASSERT_EQ(b.messages("in").size(), 1u);

    // B's own folder and log.
    std::filesystem::create_directories(dir / "b" / "log");
    std::filesystem::current_path(dir / "b" / "log");
    b.set_station_settings("origin = SPRINGFIELD IL\nstation = N0BBB\n");
    const auto imported = testing::run_novex_log({"import", "--winlink"}, b.environment());
    EXPECT_EQ(imported.err, "");
    ASSERT_EQ(imported.status, 0);
    MessageForm expected = testing::worked_example_form();
    expected.your_call = "N0BBB";
    expected.from = expected.from_call = "";
    expected.text_lines = {};
    expected.text_lines[0] = "HAPPY BIRTHDAY FROM ALL OF";
    expected.text_lines[1] = "US";
    expected.text_lines[2] = "END";
    const std::string b_log = format_message_record(expected);
    EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), b_log);
    const HandlingFile received = parse_handling_file(testing::read_bytes("NOVEX.HND"));
    ASSERT_EQ(received.entries.size(), 1u);
    const HandlingEntry& e = received.entries[0];
    EXPECT_EQ(e.kind, HandlingKind::Received);
    EXPECT_EQ(e.who, "N0AAA");
    EXPECT_EQ(e.by, "WINLINK");
    EXPECT_EQ(e.origin, "NEWINGTON CT");
    EXPECT_EQ(e.check, "6");
    EXPECT_EQ(e.record_offset, 0u);
    EXPECT_EQ(e.record_digest, record_digest(b_log));
    EXPECT_TRUE(e.source.starts_with("WINLINK ")) << e.source;
    EXPECT_EQ(imported.out, b.messages("in")[0].string() +
                                ": NR 42 in the log, received from "
                                "N0AAA through WINLINK at " +
                                e.at + " (place of origin NEWINGTON CT, check 6)\n");

    // B relays A's preamble as A filed it: A's place of origin, not B's own.
    const auto relayed = testing::run_novex_log({"radiogram", "#1"}, b.environment());
    EXPECT_EQ(relayed.status, 0);
    EXPECT_EQ(relayed.err, "");
    EXPECT_TRUE(relayed.out.starts_with("NR 42 R HXG N0ORIG 6 NEWINGTON CT 1830Z MAR 5\n"))
        << relayed.out;

    const auto again = testing::run_novex_log({"import", "--winlink"}, b.environment());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), b_log);
    EXPECT_EQ(parse_handling_file(testing::read_bytes("NOVEX.HND")).entries.size(), 1u);
}

}  // namespace
}  // namespace novex
