// flmsg's radiogram fields, in the order flmsg writes them.
#include "log/forms/flmsg_file.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "console/dos_names.h"
#include "console/error_codes.h"
#include "log/forms/radiogram.h"
#include "log/reader/log_error.h"
#include "platform/cp437.h"
#include "platform/files/dos_file_system.h"
#include "platform/text_encoding.h"
#include "record/arrl_check.h"
#include "record/text_advice.h"

namespace novex {

namespace {

constexpr size_t groups_per_line = 5;

// Every tag flmsg looks for in a radiogram file; it finds each by its first place in the file.
constexpr std::array<std::string_view, 28> flmsg_tags = {
    ":hdr_fm:", ":hdr_ed:", ":nbr:", ":prec:", ":hx:",  ":d1:",  ":t1:",  ":dt2:", ":dt3:", ":to:",
    ":tel:",    ":opn:",    ":msg:", ":sig:",  ":op2:", ":ck:",  ":sta:", ":org:", ":ori:", ":dlv:",
    ":sto:",    ":snt:",    ":dt4:", ":rfm:",  ":rnt:", ":dt5:", ":svc:", ":std:"};

// flmsg's precedences in the order of its numbers.
constexpr std::array<std::string_view, 8> flmsg_precedences = {
    "ROUTINE",      "WELFARE",      "PRIORITY",      "EMERGENCY",
    "TEST ROUTINE", "TEST WELFARE", "TEST PRIORITY", "TEST EMERGENCY"};

// A field's code page 437 text as UTF-8; the line ends that join its lines stay line ends.
std::string utf8_of_cp437(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        if (c == '\n')
            out += c;
        else
            append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(c)));
    }
    return out;
}

std::string record_name(size_t position) {
    return "record #" + std::to_string(position);
}

}  // namespace

std::string flmsg_radiogram(const LogRecord& record, const StationSettings& settings,
                            size_t position) {
    require_sendable(record, position);
    const RadiogramPreamble p = radiogram_preamble(record, settings);

    // The precedence as typed, its first letter standing for the word as in the preamble.
    std::string precedence = ascii_upper(radiogram_field(record.form().priority));
    const bool test = precedence.starts_with("TEST ");
    const std::string word = test ? precedence.substr(5) : precedence;
    for (std::string_view known : flmsg_precedences) {
        if (!known.starts_with("TEST ") && word.size() == 1 && known[0] == word[0])
            precedence = (test ? "TEST " : "") + std::string(known);
    }
    const auto found = std::find(flmsg_precedences.begin(), flmsg_precedences.end(), precedence);
    if (found == flmsg_precedences.end())
        throw LogError(record_name(position) + ": flmsg has no precedence '" + precedence +
                       "' (ROUTINE, WELFARE, PRIORITY, EMERGENCY, or TEST and one of them)");

    std::string to;
    for (const std::string& line : radiogram_addressee(record))
        to += (to.empty() ? "" : "\n") + line;
    std::string text;
    const std::vector<std::string> groups = radiogram_groups(record);
    for (size_t g = 0; g < groups.size(); ++g)
        text += groups[g] + ((g + 1) % groups_per_line == 0 || g + 1 == groups.size() ? "\n" : " ");

    struct Field {
        std::string_view tag, name;
        std::string value;
        bool converted;  // from code page 437
    };
    const std::vector<Field> fields = {
        {":nbr:", "message number", p.number, true},
        {":prec:", "precedence",
         std::to_string(static_cast<size_t>(found - flmsg_precedences.begin())), false},
        {":hx:", "handling", p.handling, true},
        {":d1:", "date", p.date, true},
        {":t1:", "time filed", p.time, true},
        {":to:", "addressee", to, true},
        {":tel:", "telephone", radiogram_field(record.form().telephone), true},
        {":msg:", "text", text, true},
        {":sig:", "signature", radiogram_field(record.form().signature), true},
        {":ck:", "check", p.check, false},
        {":sta:", "station of origin", p.station, true},
        {":org:", "place of origin", p.place, true},
        {":svc:", "", "F", false},
        {":std:", "", "F", false},
    };
    std::string file = "<flmsg>4.0.20\n<radiogram>\n";
    for (const Field& f : fields) {
        const std::string value = f.converted ? utf8_of_cp437(f.value) : f.value;
        for (std::string_view tag : flmsg_tags) {
            if (value.find(tag) != std::string::npos)
                throw LogError(record_name(position) + ": its " + std::string(f.name) + " holds '" +
                               std::string(tag) +
                               "', which flmsg would read as a field of its own");
        }
        if (value.empty()) continue;
        file.append(f.tag).append(std::to_string(value.size())).append(" ").append(value);
        file += '\n';
    }
    return file;
}

std::string flmsg_changes(const LogRecord& record) {
    const std::span<const Text> text = message_text(record);
    const std::vector<std::string_view> groups = text_groups(text);
    std::string why;
    const TextAdvice advice = text_advice(groups);
    for (const std::string& query : advice.queries)
        why += (why.empty() ? "check queries " : "; ") + query.substr(0, query.find(':'));
    // flmsg's check puts "ARL " before the count of any text in which the letters ARL appear.
    const MessageCheck check = text_check(text);
    std::string arl_groups;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].find("ARL") != std::string_view::npos)
            arl_groups += (arl_groups.empty() ? "group " : ", group ") + std::to_string(g + 1) +
                          " (" + std::string(groups[g]) + ")";
    }
    if (!arl_groups.empty() && !check.arl)
        why += (why.empty() ? "" : "; ") + std::string("flmsg would make the check ARL ") +
               std::to_string(check.groups) + " for " + arl_groups;
    return why;
}

std::string flmsg_file_name(const LogRecord& record, size_t position) {
    const Text& number = record.form().message_number;
    const std::string why = record_name(position) + ": its message number '" + number + "' ";
    if (number.find_first_of("\\/:") != std::string::npos)
        throw LogError(why + "names a path, not a file of the folder");
    DosFileSystem dos;
    const NormalisedName name = normalise_name(number, dos);
    if (name.error != ErrorCode::None)
        throw LogError(why + "is no file name (" + std::string(error_text(name.error)) + ")");
    if (name.is_device || reserved_device_of(number))
        throw LogError(why + "names a device, not a file");
    const size_t last = name.full_path.rfind('\\');
    const std::string base = name.full_path.substr(last == std::string::npos ? 0 : last + 1);
    if (base.empty()) throw LogError(why + "names a folder, not a file");
    return base + ".m2s";
}

}  // namespace novex
