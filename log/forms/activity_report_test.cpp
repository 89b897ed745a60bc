// The Station Activity Report's counts: a table of small logs, each with its handling, and the
// counts the MPG's rules give them (chapter 7.2.1), worked out by hand.
#include "log/forms/activity_report.h"

#include <gtest/gtest.h>

namespace novex {
namespace {

HandlingEntry entry(HandlingKind kind, std::string at, std::string who = "K1ABC") {
    HandlingEntry e;
    e.kind = kind;
    e.at = std::move(at);
    e.who = std::move(who);
    e.by = kind == HandlingKind::Outbox ? "W1AW" : "CTN";
    return e;
}

// A record of the log: its position, sender, month and handling.
ReportRecord record(size_t position, std::string from_call, std::string month,
                    std::vector<HandlingEntry> entries = {}) {
    ReportRecord r;
    r.position = position;
    r.form.your_call = "W1AW";
    r.form.from = from_call.empty() ? "" : "SENDER";
    r.form.from_call = std::move(from_call);
    r.form.message_number = std::to_string(100 + position);
    r.month = std::move(month);
    r.entries = std::move(entries);
    return r;
}

constexpr HandlingKind received = HandlingKind::Received, sent = HandlingKind::Sent,
                       delivered = HandlingKind::Delivered, outbox = HandlingKind::Outbox;

TEST(ActivityReport, CountsByTheRules) {
    const std::string dec = "2026-12-05T10:00Z", nov = "2026-11-30T23:59Z";
    struct Case {
        std::string name;
        std::vector<ReportRecord> log;
        size_t originated, received, sent, delivered;
        std::vector<std::string> not_counted;
    };
    const std::vector<Case> cases = {
        {"a third party's message, originated and sent: two points",
         {record(1, "NONE", "2026-12", {entry(sent, dec)})},
         1,
         0,
         1,
         0,
         {}},
        {"the station's own message, sent: a sent point only",
         {record(1, "W1AW", "2026-12", {entry(sent, dec)})},
         0,
         0,
         1,
         0,
         {}},
        {"received and relayed: received and sent",
         {record(1, "", "2026-11", {entry(received, dec), entry(sent, dec)})},
         0,
         1,
         1,
         0,
         {}},
        {"received and delivered: received and delivered",
         {record(1, "", "2026-11", {entry(received, dec), entry(delivered, dec, "PAT")})},
         0,
         1,
         0,
         1,
         {}},
        {"delivered without being received: no delivered point",
         {record(1, "NONE", "2026-12", {entry(delivered, dec, "PAT")})},
         1,
         0,
         0,
         0,
         {"#1 NR 101: delivered to PAT, but not received over the air: no delivered point "
          "without a received one"}},
        {"handed to the outbox only: nothing sent yet",
         {record(1, "W1AW", "2026-12", {entry(outbox, dec, "N0BBB")})},
         0,
         0,
         0,
         0,
         {"#1 NR 101: handed to W1AW's Winlink outbox for N0BBB at 2026-12-05T10:00Z, not yet "
          "sent over the air (novex-log handled --sent-to once it is)"}},
        {"each entry in its own month; another month's record and entries left out",
         {record(1, "", "2026-11", {entry(received, nov), entry(sent, dec)}),
          record(2, "NONE", "2026-11", {entry(sent, nov)})},
         0,
         0,
         1,
         0,
         {}},
        {"messages with no handling: the third party's counts and is named, the own is named",
         {record(1, "NONE", "2026-12"), record(2, "W1AW", "2026-12"), record(3, "", "2026-12")},
         1,
         0,
         0,
         0,
         {"#1 NR 101: originated, not recorded as sent (novex-log handled --sent-to)",
          "#2 NR 102: the station's own message (FROM CALL is YOUR CALL or no sender), with no "
          "handling recorded",
          "#3 NR 103: the station's own message (FROM CALL is YOUR CALL or no sender), with no "
          "handling recorded"}},
        {"sent twice, to two stations: two sent points",
         {record(1, "", "2026-11", {entry(received, dec), entry(sent, dec), entry(sent, dec)})},
         0,
         1,
         2,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ActivityReport r = count_activity(c.log, "2026-12");
        EXPECT_EQ(r.originated, c.originated);
        EXPECT_EQ(r.received, c.received);
        EXPECT_EQ(r.sent, c.sent);
        EXPECT_EQ(r.delivered, c.delivered);
        EXPECT_EQ(r.total(), c.originated + c.received + c.sent + c.delivered);
        EXPECT_EQ(r.not_counted, c.not_counted);
    }
}

}  // namespace
}  // namespace novex
