// service: a service message to a message's station of origin, written into the log as a new
// message of this station's, as the editor writes one (under the log's lock, with its copy), and
// printed as a radiogram: --undeliverable REASON (ARL SIXTY SEVEN) or --delivered (the delivery
// report HXC asks for, ARL FORTY SEVEN, from the message's DELIVERED entry).
//
// Its number is the station's next: the highest number among this station's own messages of
// this year (ORIGIN CALL the station's call, a number of figures only, dated this year) plus
// one, 1 for the year's first, as a station numbers what it originates from 1 each year.
#include <algorithm>
#include <optional>
#include <string>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/log_append.h"
#include "log/commands/record_months.h"
#include "log/forms/radiogram.h"
#include "log/forms/service_message.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "log/reader/log_walk.h"
#include "log/reader/selector.h"
#include "record/message_record.h"

namespace novex {

namespace {

constexpr std::string_view command = "service";

[[noreturn]] void refuse(const std::string& why) {
    throw LogError(std::string(command) + ": " + why);
}

bool figures_only(std::string_view s) {
    return !s.empty() && s.size() < 10 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The station's next message number this year, read under the log's lock.
std::string next_number(int log_fd, const std::string& log_path, const std::string& call,
                        const std::string& year) {
    std::vector<std::string> numbers;
    RecordMonths months;
    scan_log(FileDescriptor(::dup(log_fd)), log_path, [&](const LogStretch& s, size_t position) {
        if (!position) return;
        months.add(s.record.form().date);
        numbers.push_back(radiogram_field(s.record.form().origin_call) == call
                              ? radiogram_field(s.record.form().message_number)
                              : std::string());
    });
    const std::vector<std::optional<std::string>> dated = months.months(log_path);
    unsigned long highest = 0;
    for (size_t k = 0; k < numbers.size(); ++k) {
        if (figures_only(numbers[k]) && dated[k] && dated[k]->starts_with(year))
            highest = std::max(highest, std::stoul(numbers[k]));
    }
    return std::to_string(highest + 1);
}

}  // namespace

int service_command(CommandContext& context, Arguments args) {
    const std::string sel = selector_argument(command, args);
    const std::optional<std::string> reason = args.value("undeliverable");
    const bool delivered = args.has("delivered");
    if (delivered == reason.has_value())
        refuse("give one of --undeliverable REASON and --delivered");
    std::string text_reason;
    if (reason) {
        std::string why;
        const std::optional<std::string> cp437 = to_cp437(*reason, why);
        if (!cp437) refuse("the reason '" + *reason + "' " + why);
        text_reason = radiogram_field(*cp437);
        if (text_reason.empty()) refuse("--undeliverable needs the reason");
    }

    const StationSettings settings = station_settings(context);
    const std::string call = radiogram_field(settings.station.value);
    if (call.empty())
        refuse("no station call is set (station in " + settings.path +
               "): a service message comes from this station");
    const SelectedRecord chosen = select_record_to_write(context.log_path, sel);
    const MessageForm& original = chosen.record.form();
    const std::string name = "record #" + std::to_string(chosen.position);
    if (radiogram_field(original.origin_call).empty())
        refuse(name + " names no station of origin (ORIGIN CALL) to answer");
    if (radiogram_field(original.origin_call) == call)
        refuse(name + " is this station's own message: there is no one to answer");
    std::string delivered_at;
    if (delivered) {
        const RecordHandling handling =
            handling_of(read_handling(context.log_path), chosen.offset, chosen.bytes);
        for (const HandlingEntry& e : handling.entries) {
            if (e.kind == HandlingKind::Delivered) delivered_at = e.at;
        }
        if (delivered_at.empty())
            refuse(name + " has no delivery recorded (novex-log handled " + sel +
                   " --delivered-to NAME)");
    }

    const std::string now = handling_time_now();
    LockedLog log(context.log_path);
    const ServiceOrigin origin{call,
                               next_number(log.fd(), context.log_path, call, now.substr(0, 4)),
                               preamble_date(now), preamble_time(now)};
    const MessageForm form = delivered ? delivery_report(original, delivered_at, origin)
                                       : undeliverable_message(original, text_reason, origin);
    if (const std::string fault = copy_fault(form.message_number); !fault.empty()) refuse(fault);
    log.append(format_message_record(form));
    write_message_copy(context.log_path, form);
    const LogRecord record(form, record_text_line_count(form));
    for (const std::string& line : radiogram_lines(record, settings))
        context.out.text(line).raw("\n");
    return 0;
}

}  // namespace novex
