// The radiogram layout.
#include "log/forms/radiogram.h"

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
    const MessageForm& f = record.form;
    RadiogramPreamble p;
    p.number = radiogram_field(f.message_number);
    p.precedence = radiogram_precedence(f.priority);
    p.handling = radiogram_field(f.handling);
    p.station = radiogram_field(f.origin_call);
    if (p.station.empty()) p.station = radiogram_field(settings.station.value);
    p.check = check_text(message_check(record));
    p.place = radiogram_field(settings.origin.value);
    p.time = radiogram_field(f.utc_time);
    p.date = radiogram_field(f.date);
    return p;
}

std::vector<std::string> missing_settings(const LogRecord& record,
                                          const StationSettings& settings) {
    const std::string where =
        settings.path.empty() ? std::string("the station settings") : settings.path;
    std::vector<std::string> missing;
    if (radiogram_field(settings.origin.value).empty())
        missing.push_back("no place of origin is set (origin in " + where +
                          ", or --origin): the preamble leaves it out");
    if (radiogram_field(record.form.origin_call).empty() &&
        radiogram_field(settings.station.value).empty())
        missing.push_back(
            "no station of origin: the record's ORIGIN CALL is empty and no station "
            "is set in " +
            where + ": the preamble leaves it out");
    return missing;
}

void require_sendable(const LogRecord& record, size_t position) {
    std::vector<std::string> empty;
    if (radiogram_field(record.form.message_number).empty()) empty.push_back("message number");
    if (radiogram_field(record.form.to).empty()) empty.push_back("addressee (TO)");
    if (message_check(record).groups == 0) empty.push_back("text");
    if (empty.empty()) return;
    std::string list;
    for (size_t k = 0; k < empty.size(); ++k)
        list += (k == 0 ? "" : k + 1 == empty.size() ? " and " : ", ") + empty[k];
    throw LogError("record #" + std::to_string(position) + " cannot go out as a radiogram: its " +
                   list + (empty.size() == 1 ? " is empty" : " are empty"));
}

std::vector<std::string> radiogram_addressee(const LogRecord& record) {
    const MessageForm& f = record.form;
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
    if (std::string phone = radiogram_field(record.form.telephone); !phone.empty())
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
    if (std::string signature = radiogram_field(record.form.signature); !signature.empty())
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
