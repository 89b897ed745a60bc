// handled: one entry of the handling record for the record SEL names: whom the message came
// from (--received-from CALL, with the net or mode, the place of origin and the check as
// received), whom it went to (--sent-to CALL) or to whom it was delivered (--delivered-to
// NAME, --by how). A time left out is now, in UTC. The log itself is never changed.
#include <optional>
#include <string>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/forms/radiogram.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "log/reader/selector.h"

namespace novex {

namespace {

constexpr std::string_view command = "handled";

[[noreturn]] void refuse(const std::string& why) {
    throw LogError(std::string(command) + ": " + why);
}

// A command line's value as the handling record holds it: code page 437, in capitals, its
// blanks trimmed.
std::string value_of(std::string_view option, const std::string& given) {
    std::string why;
    const std::optional<std::string> cp437 = to_cp437(given, why);
    if (!cp437) refuse(std::string(option) + " '" + given + "' " + why);
    std::string value = radiogram_field(*cp437);
    if (std::optional<std::string> fault = handling_value_fault(value))
        refuse(std::string(option) + " '" + given + "' " + *fault);
    return value;
}

}  // namespace

int handled_command(CommandContext& context, Arguments args) {
    const std::string sel = selector_argument(command, args);
    const std::optional<std::string> received = args.value("received-from"),
                                     sent = args.value("sent-to"),
                                     delivered = args.value("delivered-to"),
                                     net = args.value("net"), at = args.value("at"),
                                     origin = args.value("origin"), check = args.value("check"),
                                     by = args.value("by");
    const int kinds = (received ? 1 : 0) + (sent ? 1 : 0) + (delivered ? 1 : 0);
    if (kinds != 1)
        refuse("give one of --received-from CALL, --sent-to CALL and --delivered-to NAME");
    if (net && delivered)
        refuse("--net goes with --received-from or --sent-to, not --delivered-to");
    if (by && !delivered) refuse("--by goes with --delivered-to");
    if ((origin || check) && !received)
        refuse("--origin and --check give the preamble as received: they go with --received-from");

    HandlingEntry entry;
    entry.kind = received ? HandlingKind::Received
                 : sent   ? HandlingKind::Sent
                          : HandlingKind::Delivered;
    const std::string_view who_option = received ? "--received-from"
                                        : sent   ? "--sent-to"
                                                 : "--delivered-to";
    entry.who = value_of(who_option, received ? *received : sent ? *sent : *delivered);
    if (entry.who.empty()) refuse(std::string(who_option) + " needs a value");
    if (net) entry.by = value_of("--net", *net);
    if (by) entry.by = value_of("--by", *by);
    if (origin) entry.origin = value_of("--origin", *origin);
    if (check) entry.check = value_of("--check", *check);
    if (at) {
        const std::optional<std::string> time = handling_time_of(*at);
        if (!time)
            refuse("give the time as YYYY-MM-DDTHH:MM or YYYY-MM-DD HHMM (UTC), not '" + *at + "'");
        entry.at = *time;
    } else {
        entry.at = handling_time_now();
    }

    const SelectedRecord chosen = select_record_to_write(context.log_path, sel);
    entry.record_offset = chosen.offset;
    entry.record_digest = record_digest(chosen.bytes);
    entry.message_number = chosen.record.form().message_number;
    HandlingWriter writer(context.log_path);
    writer.append({&entry, 1});
    context.out.raw("#").number(chosen.position).raw(" NR ");
    context.out.text(radiogram_field(entry.message_number)).raw(": ");
    context.out.text(handling_description(entry)).raw("\n");
    return 0;
}

}  // namespace novex
