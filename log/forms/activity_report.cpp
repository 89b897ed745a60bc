// The Station Activity Report's counts, rule by rule.
#include "log/forms/activity_report.h"

#include "log/forms/radiogram.h"

namespace novex {

namespace {

std::string month_of(const HandlingEntry& e) {
    return e.at.substr(0, 7);
}

std::string name_of(const ReportRecord& r) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "#" + a temporary.
    std::string name = "#";
    name.append(std::to_string(r.position)).append(" NR ");
    return name + radiogram_field(r.form.message_number);
}

bool has(const ReportRecord& r, HandlingKind kind) {
    for (const HandlingEntry& e : r.entries) {
        if (e.kind == kind) return true;
    }
    return false;
}

}  // namespace

ActivityReport count_activity(const std::vector<ReportRecord>& records, const std::string& month) {
    ActivityReport report;
    report.month = month;
    for (const ReportRecord& r : records) {
        const bool received = has(r, HandlingKind::Received);
        const bool dated_here = r.month == month;
        const std::string sender = radiogram_field(r.form.from_call);
        const bool own = sender == radiogram_field(r.form.your_call) ||
                         (sender.empty() && radiogram_field(r.form.from).empty());
        // ORIGINATED: one point for each message from a third party for sending, an off-the-air
        // function; the station's own messages get none (MPG 7.2.1, Originated).
        if (dated_here && !received) {
            if (!own)
                ++report.originated;
            else if (r.entries.empty())
                report.not_counted.push_back(name_of(r) +
                                             ": the station's own message (FROM CALL is YOUR "
                                             "CALL or no sender), with no handling recorded");
            if (!own && r.entries.empty())
                report.not_counted.push_back(name_of(r) +
                                             ": originated, not recorded as sent (novex-log "
                                             "handled --sent-to)");
        }
        for (const HandlingEntry& e : r.entries) {
            if (month_of(e) != month) continue;
            switch (e.kind) {
                case HandlingKind::Received:
                    // RECEIVED: a message received over the air, for relaying or delivery, or
                    // addressed to the station itself (MPG 7.2.1, Received).
                    ++report.received;
                    break;
                case HandlingKind::Sent:
                    // SENT: every message sent over the air to another amateur station, one the
                    // station originated as well as one it relays (MPG 7.2.1, Sent).
                    ++report.sent;
                    break;
                case HandlingKind::Delivered:
                    // DELIVERED: delivery to a third party, off the air, only together with a
                    // received point (MPG 7.2.1, Delivered).
                    if (received)
                        ++report.delivered;
                    else
                        report.not_counted.push_back(
                            name_of(r) + ": delivered to " + e.who +
                            ", but not received over the air: no delivered point without a "
                            "received one");
                    break;
                case HandlingKind::Outbox:
                    // Sent points require sending on the air (MPG 7.2.1, Sent): the outbox is
                    // not the air yet.
                    report.not_counted.push_back(
                        name_of(r) + ": " + handling_description(e) +
                        ", not yet sent over the air (novex-log handled --sent-to once it is)");
                    break;
            }
        }
    }
    return report;
}

}  // namespace novex
