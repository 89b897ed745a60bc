// report: the month's Station Activity Report (forms/activity_report.h) from the log and the
// handling record: the four counts and their total, as a table or --json, and a line for each
// message of the month that adds less than its handling would suggest. --month YYYY-MM; this
// month (UTC) by default.
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/record_months.h"
#include "log/forms/activity_report.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "log/reader/log_walk.h"

namespace novex {

namespace {

bool valid_month(const std::string& m) {
    if (m.size() != 7 || m[4] != '-') return false;
    for (size_t k : {0, 1, 2, 3, 5, 6}) {
        if (!std::isdigit(static_cast<unsigned char>(m[k]))) return false;
    }
    return m.substr(5) >= "01" && m.substr(5) <= "12";
}

}  // namespace

int report_command(CommandContext& context, Arguments args) {
    std::optional<std::string> month = args.value("month");
    const bool json = args.has("json");
    if (month && !valid_month(*month))
        throw LogError("report: give the month as YYYY-MM, not '" + *month + "'");
    if (!month) month = handling_time_now().substr(0, 7);

    const HandlingFile handling = read_handling(context.log_path);
    std::vector<ReportRecord> records;
    RecordMonths months;
    scan_log(context.log_path, [&](const LogStretch& s, size_t position) {
        if (!position) return;
        ReportRecord r;
        r.position = position;
        r.form = s.record.form();
        r.entries = handling_of(handling, s.offset, s.bytes).entries;
        months.add(s.record.form().date);
        records.push_back(std::move(r));
    });
    const std::vector<std::optional<std::string>> dated = months.months(context.log_path);
    for (size_t k = 0; k < records.size(); ++k) records[k].month = dated[k];

    const ActivityReport report = count_activity(records, *month);
    Output& out = context.out;
    if (json) {
        out.raw("{\"month\":\"").raw(report.month).raw("\"");
        out.raw(",\"originated\":").number(report.originated);
        out.raw(",\"received\":").number(report.received);
        out.raw(",\"sent\":").number(report.sent);
        out.raw(",\"delivered\":").number(report.delivered);
        out.raw(",\"total\":").number(report.total());
        out.raw(",\"not_counted\":[");
        for (size_t k = 0; k < report.not_counted.size(); ++k)
            out.raw(k ? "," : "").json(report.not_counted[k]);
        out.raw("]}\n");
        return 0;
    }
    out.raw("Station activity report, ").raw(report.month).raw("\n");
    const auto row = [&](std::string_view label, size_t n) {
        const std::string digits = std::to_string(n);
        out.raw(label).raw(std::string(16 - label.size() - digits.size(), ' ')).raw(digits);
        out.raw("\n");
    };
    row("ORIGINATED", report.originated);
    row("RECEIVED", report.received);
    row("SENT", report.sent);
    row("DELIVERED", report.delivered);
    row("TOTAL", report.total());
    if (!report.not_counted.empty()) out.raw("\nNot counted:\n");
    for (const std::string& line : report.not_counted) out.text(line).raw("\n");
    return 0;
}

}  // namespace novex
