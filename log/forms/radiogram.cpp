// The radiogram layout.
#include "log/forms/radiogram.h"

#include "log/forms/preamble_rules.h"
#include "log/reader/log_error.h"
#include "platform/text_encoding.h"
#include "record/arrl_check.h"
#include "record/text_groups.h"

namespace novex {

namespace {

constexpr size_t groups_per_line = 5;

void join(std::string& line, std::string_view word) {
    if (word.empty()) return;
    if (!line.empty()) line += ' ';
    line += word;
}

}  // namespace

std::string radiogram_field(std::string_view field) {
    return joined_groups(field);
}

std::string radiogram_precedence(std::string_view priority) {
    const std::string p = ascii_upper(radiogram_field(priority));
    if (p == "ROUTINE" || p == "R") return "R";
    if (p == "PRIORITY" || p == "P") return "P";
    if (p == "WELFARE" || p == "W") return "W";
    if (p == "EMERGENCY" || p == "E") return "EMERGENCY";
    return p;
}

RadiogramPreamble radiogram_preamble(const LogRecord& record, const StationSettings& settings) {
    const MessageForm& f = record.form();
    RadiogramPreamble p;
    p.number = radiogram_field(f.message_number);
    p.precedence = radiogram_precedence(f.priority);
    p.handling = radiogram_field(f.handling);
    p.station = radiogram_field(f.origin_call);
    if (p.station.empty()) p.station = radiogram_field(settings.station.value);
    p.check = check_text(message_check(record));
    p.place = radiogram_field(settings.origin.value);
    p.time = radiogram_field(f.utc_time);
    if (const std::optional<std::string> time = preamble_time(p.time)) p.time = *time;
    p.date = radiogram_field(f.date);
    if (const std::optional<std::string> date = preamble_date(p.date)) p.date = *date;
    return p;
}

bool relayed(const LogRecord& record, const StationSettings& settings) {
    const std::string origin_call = ascii_upper(radiogram_field(record.form().origin_call));
    return !origin_call.empty() &&
           origin_call != ascii_upper(radiogram_field(settings.station.value));
}

StationSettings settings_for_record(const LogRecord& record, const StationSettings& settings,
                                    std::string_view received_place) {
    if (!relayed(record, settings)) return settings;
    StationSettings own = settings;
    if (const std::string place = radiogram_field(received_place); !place.empty())
        own.origin = {place, "the handling record"};
    else if (settings.origin.source != "--origin")
        own.origin = {};
    return own;
}

void require_place_of_origin(const LogRecord& record, const StationSettings& settings,
                             size_t position) {
    if (!relayed(record, settings) || !radiogram_field(settings.origin.value).empty()) return;
    throw LogError("record #" + std::to_string(position) + " (message " +
                   radiogram_field(record.form().message_number) + ") was relayed from " +
                   radiogram_field(record.form().origin_call) +
                   " and its place of origin is not known: give it with --origin");
}

std::vector<std::string> missing_settings(const LogRecord& record,
                                          const StationSettings& settings) {
    const std::string where =
        settings.path.empty() ? std::string("the station settings") : settings.path;
    std::vector<std::string> missing;
    const std::string origin_call = radiogram_field(record.form().origin_call);
    if (!origin_call.empty() && radiogram_field(settings.station.value).empty())
        missing.push_back("no station is set in " + where +
                          ": relayed traffic cannot be told from the station's own, so a record "
                          "with an ORIGIN CALL is taken as relayed");
    if (radiogram_field(settings.origin.value).empty()) {
        if (relayed(record, settings))
            missing.push_back("record " + radiogram_field(record.form().message_number) +
                              " was relayed from " + origin_call +
                              ": its place of origin is not known (give it with --origin): the "
                              "preamble leaves it out");
        else
            missing.push_back("no place of origin is set (origin in " + where +
                              ", or --origin): the preamble leaves it out");
    }
    if (origin_call.empty() && radiogram_field(settings.station.value).empty())
        missing.push_back(
            "no station of origin: the record's ORIGIN CALL is empty and no station "
            "is set in " +
            where + ": the preamble leaves it out");
    if (const std::string time = radiogram_field(record.form().utc_time);
        !time.empty() && !preamble_time(time))
        missing.push_back("the time filed '" + time +
                          "' cannot be read as UTC (1415Z) or local time with its zone "
                          "(1830EST): it goes as typed");
    if (const std::string date = radiogram_field(record.form().date);
        !date.empty() && !preamble_date(date))
        missing.push_back("the date '" + date +
                          "' cannot be read as month and day (MAR 5): it goes as typed");
    return missing;
}

void require_sendable(const LogRecord& record, size_t position) {
    std::vector<std::string> empty;
    if (radiogram_field(record.form().message_number).empty()) empty.push_back("message number");
    if (radiogram_field(record.form().to).empty()) empty.push_back("addressee (TO)");
    if (message_check(record).groups == 0) empty.push_back("text");
    if (empty.empty()) return;
    std::string list;
    for (size_t k = 0; k < empty.size(); ++k)
        list += (k == 0 ? "" : k + 1 == empty.size() ? " and " : ", ") + empty[k];
    throw LogError("record #" + std::to_string(position) + " cannot go out as a radiogram: its " +
                   list + (empty.size() == 1 ? " is empty" : " are empty"));
}

std::vector<std::string> radiogram_addressee(const LogRecord& record) {
    const MessageForm& f = record.form();
    std::vector<std::string> lines;
    for (const Text* part : {&f.to, &f.address_line_1, &f.address_line_2}) {
        if (std::string line = radiogram_field(*part); !line.empty()) lines.push_back(line);
    }
    std::string place;
    join(place, radiogram_field(f.city));
    join(place, radiogram_field(f.state));
    join(place, radiogram_field(f.zip_code));
    if (!place.empty()) lines.push_back(place);
    return lines;
}

std::vector<std::string> radiogram_address(const LogRecord& record) {
    std::vector<std::string> lines = radiogram_addressee(record);
    if (std::string phone = radiogram_field(record.form().telephone); !phone.empty())
        lines.push_back(phone);
    return lines;
}

std::vector<std::string> radiogram_groups(const LogRecord& record) {
    std::vector<std::string> groups;
    for (std::string_view group : text_groups(message_text(record))) groups.emplace_back(group);
    return groups;
}

std::vector<std::string> radiogram_lines(const LogRecord& record, const StationSettings& settings) {
    const RadiogramPreamble p = radiogram_preamble(record, settings);
    std::vector<std::string> lines;
    std::string preamble = "NR";
    for (const std::string* group :
         {&p.number, &p.precedence, &p.handling, &p.station, &p.check, &p.place, &p.time, &p.date})
        join(preamble, *group);
    lines.push_back(preamble);
    for (std::string& line : radiogram_address(record)) lines.push_back(std::move(line));

    lines.push_back("BT");
    const std::vector<std::string> groups = radiogram_groups(record);
    for (size_t k = 0; k < groups.size(); k += groups_per_line) {
        std::string line;
        for (size_t g = k; g < groups.size() && g < k + groups_per_line; ++g) join(line, groups[g]);
        lines.push_back(line);
    }
    lines.push_back("BT");
    if (std::string signature = radiogram_field(record.form().signature); !signature.empty())
        lines.push_back(signature);
    lines.push_back("AR");
    return lines;
}

std::string radiogram_text(const LogRecord& record, const StationSettings& settings) {
    std::string text;
    for (const std::string& line : radiogram_lines(record, settings)) text += line + "\n";
    return text;
}

}  // namespace novex
