// The two service messages' forms.
#include "log/forms/service_message.h"

#include <array>
#include <vector>

#include "log/forms/radiogram.h"
#include "record/message_record.h"
#include "record/text_groups.h"

namespace novex {

namespace {

constexpr size_t groups_per_line = 5;
constexpr std::array<std::string_view, 12> months = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

MessageForm service_form(const MessageForm& original, const std::string& text,
                         const ServiceOrigin& origin) {
    MessageForm f;
    f.your_call = origin.call;
    f.origin_call = origin.call;
    f.priority = radiogram_field(original.priority);
    f.date = origin.date;
    f.utc_time = origin.time;
    f.message_number = origin.number;
    // To the station of origin, at its call.
    f.to = radiogram_field(original.origin_call);
    f.from_call = origin.call;
    std::vector<std::string> groups;
    for_each_group(text, [&](std::string_view g) { groups.emplace_back(g); });
    size_t line = 0;
    for (size_t k = 0; k < groups.size() && line < f.text_lines.size(); ++k) {
        Text& l = f.text_lines[line];
        l += (l.empty() ? "" : " ") + groups[k];
        if ((k + 1) % groups_per_line == 0) ++line;
    }
    const size_t used = groups.size() % groups_per_line == 0 ? line : line + 1;
    if (used < f.text_lines.size()) f.text_lines[used] = std::string(record_end_word);
    f.signature = origin.call;
    return f;
}

}  // namespace

std::string preamble_date(const std::string& at) {
    const int month = std::stoi(at.substr(5, 2));
    const int day = std::stoi(at.substr(8, 2));
    return std::string(months[static_cast<size_t>(month - 1)]) + " " + std::to_string(day);
}

std::string preamble_time(const std::string& at) {
    return at.substr(11, 2) + at.substr(14, 2) + "Z";
}

MessageForm undeliverable_message(const MessageForm& original, const std::string& reason,
                                  const ServiceOrigin& origin) {
    // ARL SIXTY SEVEN: the message's number, then why it could not be delivered (FSD-3).
    return service_form(original,
                        "ARL SIXTY SEVEN " + radiogram_field(original.message_number) + " " +
                            radiogram_field(reason),
                        origin);
}

MessageForm delivery_report(const MessageForm& original, const std::string& delivered_at,
                            const ServiceOrigin& origin) {
    // ARL FORTY SEVEN: the number, to whom, on what date, at what time UTC (FSD-3), as HXC asks
    // (FSD-218).
    const std::string time = preamble_time(delivered_at);
    return service_form(original,
                        "ARL FORTY SEVEN " + radiogram_field(original.message_number) + " " +
                            radiogram_field(original.to) + " " + preamble_date(delivered_at) + " " +
                            time.substr(0, 4),
                        origin);
}

}  // namespace novex
