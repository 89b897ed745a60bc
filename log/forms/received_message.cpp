// Reading a received radiogram: the text layout's preamble and parts, flmsg's tagged fields,
// and the address lines and text into the form.
#include "log/forms/received_message.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "log/forms/station_settings.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "platform/files/log_file_rules.h"
#include "record/message_record.h"
#include "record/text_groups.h"

namespace novex {

namespace {

// The longest answer line input takes, and so the longest field the editor writes.
constexpr size_t field_limit = 255;
constexpr size_t form_text_lines = 12;

// flmsg's precedences in the order of its numbers (as its file gives them).
constexpr std::array<std::string_view, 8> flmsg_precedences = {
    "ROUTINE",      "WELFARE",      "PRIORITY",      "EMERGENCY",
    "TEST ROUTINE", "TEST WELFARE", "TEST PRIORITY", "TEST EMERGENCY"};

constexpr std::array<std::string_view, 12> month_names = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

[[noreturn]] void refuse(const std::string& why) {
    throw LogError(why);
}

// The groups of a line (record/text_groups.h), a tab counting as a blank.
std::vector<std::string> words_of(std::string_view line) {
    std::string blanks(line);
    std::replace(blanks.begin(), blanks.end(), '\t', ' ');
    std::vector<std::string> words;
    for_each_group(blanks, [&](std::string_view w) { words.emplace_back(w); });
    return words;
}

std::string joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string out;
    for (size_t k = from; k < to; ++k) out += (out.empty() ? "" : " ") + words[k];
    return out;
}

// A field's text as the record holds it: code page 437 in capitals, its blanks trimmed.
std::string field(std::string_view what, std::string_view utf8) {
    size_t start = 0, end = utf8.size();
    while (start < end && (utf8[start] == ' ' || utf8[start] == '\t')) ++start;
    while (end > start && (utf8[end - 1] == ' ' || utf8[end - 1] == '\t' || utf8[end - 1] == '\r'))
        --end;
    std::string why;
    const std::optional<std::string> cp437 = to_cp437(utf8.substr(start, end - start), why);
    if (!cp437) refuse("its " + std::string(what) + " " + why);
    return *cp437;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool is_telephone(std::string_view line) {
    size_t digits = 0;
    for (char c : line) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (std::string_view(" ()-.+/").find(c) == std::string_view::npos)
            return false;
    }
    return digits >= 7;
}

// The address lines into the form's addressee block.
void fill_address(MessageForm& form, std::vector<std::string> lines) {
    if (lines.empty()) refuse("it has no addressee");
    if (lines.size() > 1 && is_telephone(lines.back())) {
        form.telephone = lines.back();
        lines.pop_back();
    }
    form.to = lines.front();
    if (lines.size() == 1) return;
    if (lines.size() > 4)
        refuse("its address has " + std::to_string(lines.size() - 2) +
               " lines between the addressee and the city, the form holds 2");
    std::vector<std::string> place = words_of(lines.back());
    if (place.size() > 1 && place.back().find_first_of("0123456789") != std::string::npos) {
        form.zip_code = place.back();
        place.pop_back();
    }
    if (place.size() > 1 && place.back().size() == 2 &&
        place.back().find_first_of("0123456789") == std::string::npos) {
        form.state = place.back();
        place.pop_back();
    }
    form.city = joined(place, 0, place.size());
    if (lines.size() > 2) form.address_line_1 = lines[1];
    if (lines.size() > 3) form.address_line_2 = lines[2];
}

// The text's lines into the form, END after a text shorter than the form.
void fill_text(MessageForm& form, const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (std::string kept_line = joined_groups(line); !kept_line.empty())
            kept.push_back(std::move(kept_line));
    }
    if (kept.empty()) refuse("it has no text");
    if (kept.size() > form_text_lines)
        refuse("its text has " + std::to_string(kept.size()) + " lines, the form holds " +
               std::to_string(form_text_lines));
    for (size_t k = 0; k < kept.size(); ++k) form.text_lines[k] = kept[k];
    if (kept.size() < form_text_lines) form.text_lines[kept.size()] = std::string(record_end_word);
}

// The precedence as the form holds it: the word flmsg names it by.
std::optional<std::string> precedence_word(const std::vector<std::string>& words, size_t& k) {
    const bool test = words[k] == "TEST" && k + 1 < words.size();
    const std::string& p = words[test ? k + 1 : k];
    for (std::string_view known : flmsg_precedences) {
        if (known.starts_with("TEST ")) continue;
        // R, P and W stand for their words; EMERGENCY is always spelled out.
        if (p == known || (p.size() == 1 && p[0] == known[0] && p != "E")) {
            k += test ? 2 : 1;
            return (test ? "TEST " : "") + std::string(known);
        }
    }
    return std::nullopt;
}

bool is_month(std::string_view word) {
    for (std::string_view m : month_names) {
        if (word == m) return true;
    }
    return false;
}

bool is_time_filed(std::string_view word) {
    std::string_view digits = word;
    if (digits.ends_with('Z')) digits.remove_suffix(1);
    return all_digits(digits) && digits.size() >= 3 && digits.size() <= 4;
}

// The preamble's groups into the form: number, precedence, handling, station of origin,
// check, place of origin, time filed, date.
void fill_preamble(ReceivedMessage& m, const std::string& line) {
    const std::vector<std::string> w = words_of(line);
    size_t k = !w.empty() && w[0] == "NR" ? 1 : 0;
    const auto not_preamble = [&](const std::string& why) {
        refuse("its preamble '" + line + "' " + why);
    };
    if (k >= w.size()) not_preamble("has no message number");
    m.form.message_number = w[k++];
    if (k >= w.size()) not_preamble("has no precedence");
    const std::optional<std::string> precedence = precedence_word(w, k);
    if (!precedence) not_preamble("has no precedence (R, P, W or EMERGENCY) after the number");
    m.form.priority = *precedence;
    std::vector<std::string> handling;
    while (k < w.size() && w[k].starts_with("HX")) handling.push_back(w[k++]);
    m.form.handling = joined(handling, 0, handling.size());
    // The station of origin, unless the check follows at once.
    if (k < w.size() && !all_digits(w[k]) && w[k] != "ARL") m.form.origin_call = w[k++];
    if (k < w.size() && all_digits(w[k])) {
        m.check = w[k++];
    } else if (k + 1 < w.size() && w[k] == "ARL" && all_digits(w[k + 1])) {
        m.check = "ARL " + w[k + 1];
        k += 2;
    } else {
        not_preamble("has no check after the station of origin");
    }
    size_t end = w.size();
    if (end >= k + 2 && is_month(w[end - 2]) && all_digits(w[end - 1]) && w[end - 1].size() <= 2) {
        m.form.date = w[end - 2] + " " + w[end - 1];
        end -= 2;
    }
    if (end > k && is_time_filed(w[end - 1])) m.form.utc_time = w[--end];
    m.place_of_origin = joined(w, k, end);
}

// The lines of a text: LF or CR LF ended, trailing blanks dropped.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> upper_lines(std::string_view what, std::string_view utf8) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(utf8)) lines.push_back(field(what, line));
    return lines;
}

}  // namespace

std::optional<std::string> record_misfit(const MessageForm& form) {
    std::optional<std::string> misfit;
    for_each_record_item([&](const RecordItem& item) {
        if (misfit || !item.field) return;
        const Text& value = form.*item.field;
        if (value.size() > field_limit)
            misfit = "its " + std::string(item.name) + " has " + std::to_string(value.size()) +
                     " characters, a field holds " + std::to_string(field_limit);
        else if (value.find_first_of(std::string("\r\n") + end_of_file_mark) != std::string::npos)
            misfit = "its " + std::string(item.name) + " holds a character the log cannot hold";
    });
    if (misfit) return misfit;
    for (size_t k = 0; k < form.text_lines.size(); ++k) {
        const Text& line = form.text_lines[k];
        if (line.size() > field_limit)
            return "its text line " + std::to_string(k + 1) + " has " +
                   std::to_string(line.size()) + " characters, a line holds " +
                   std::to_string(field_limit);
        if (line.find_first_of(std::string("\r\n") + end_of_file_mark) != std::string::npos)
            return "its text line " + std::to_string(k + 1) +
                   " holds a character the log cannot hold";
        if (line == record_end_word && k + 1 < form.text_lines.size() &&
            !form.text_lines[k + 1].empty())
            return "its text line " + std::to_string(k + 1) +
                   " is END, which would end the record's text there";
    }
    return std::nullopt;
}

ReceivedMessage parse_radiogram_text(std::string_view utf8) {
    std::vector<std::string> lines = lines_of(utf8);
    size_t k = 0;
    const auto skip_blank = [&] {
        while (k < lines.size() && words_of(lines[k]).empty()) ++k;
    };
    skip_blank();
    // flmsg's plain text starts with a line of its own about the layout.
    if (k < lines.size() && lines[k].starts_with("Formated for CW/Voice")) ++k;
    skip_blank();
    if (k == lines.size()) refuse("it holds no radiogram (no preamble)");
    ReceivedMessage m;
    fill_preamble(m, field("preamble", lines[k++]));
    const auto part_until = [&](std::string_view end, std::string_view part) {
        std::vector<std::string> part_lines;
        while (k < lines.size() && field(part, lines[k]) != end) {
            if (!words_of(lines[k]).empty()) part_lines.push_back(lines[k]);
            ++k;
        }
        if (k == lines.size())
            refuse("it has no " + std::string(end) + " after its " + std::string(part));
        ++k;
        return part_lines;
    };
    std::vector<std::string> address;
    for (const std::string& line : part_until("BT", "address")) {
        address.push_back(joined_groups(field("address", line)));
    }
    fill_address(m.form, address);
    std::vector<std::string> text;
    for (const std::string& line : part_until("BT", "text")) text.push_back(field("text", line));
    fill_text(m.form, text);
    std::vector<std::string> signature;
    for (const std::string& line : part_until("AR", "signature")) {
        signature.push_back(joined_groups(field("signature", line)));
    }
    m.form.signature = joined(signature, 0, signature.size());
    if (std::optional<std::string> misfit = record_misfit(m.form)) refuse(*misfit);
    return m;
}

ReceivedMessage parse_flmsg_file(std::string_view m2s) {
    if (!m2s.starts_with("<flmsg>")) refuse("it is not an flmsg file (no <flmsg> at its start)");
    const size_t form_start = m2s.find("\n<radiogram>\n");
    if (form_start == std::string_view::npos)
        refuse("it is not flmsg's radiogram (no <radiogram> line)");
    std::string_view rest = m2s.substr(form_start + 13);
    struct Field {
        std::string tag, value;
    };
    std::vector<Field> fields;
    while (!rest.empty()) {
        // :tag:LENGTH VALUE\n
        if (rest[0] != ':') refuse("it is cut short or damaged (a field without its tag)");
        const size_t tag_end = rest.find(':', 1);
        if (tag_end == std::string_view::npos) refuse("it is cut short (a tag without its end)");
        size_t at = tag_end + 1;
        size_t length = 0;
        const size_t digits_start = at;
        while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9' && at - digits_start < 9)
            length = length * 10 + static_cast<size_t>(rest[at++] - '0');
        if (at == digits_start || at >= rest.size() || rest[at] != ' ')
            refuse("it is cut short or damaged (a field without its length)");
        ++at;
        if (rest.size() < at + length + 1 || rest[at + length] != '\n')
            refuse("it is cut short (the field " + std::string(rest.substr(0, tag_end + 1)) +
                   " ends early)");
        fields.push_back(
            {std::string(rest.substr(0, tag_end + 1)), std::string(rest.substr(at, length))});
        rest.remove_prefix(at + length + 1);
    }
    // flmsg takes each tag's first place in the file.
    const auto value = [&](std::string_view tag) -> std::string {
        for (const Field& f : fields) {
            if (f.tag == tag) return f.value;
        }
        return {};
    };
    ReceivedMessage m;
    MessageForm& f = m.form;
    f.message_number = field("message number", value(":nbr:"));
    if (f.message_number.empty()) refuse("it has no message number");
    const std::string prec = value(":prec:");
    const size_t p = all_digits(prec) && prec.size() == 1 ? static_cast<size_t>(prec[0] - '0') : 99;
    if (!prec.empty() && p >= flmsg_precedences.size())
        refuse("its precedence '" + prec + "' is none of flmsg's");
    f.priority = std::string(flmsg_precedences[prec.empty() ? 0 : p]);
    f.handling = field("handling", value(":hx:"));
    f.date = field("date", value(":d1:"));
    f.utc_time = field("time filed", value(":t1:"));
    f.origin_call = field("station of origin", value(":sta:"));
    m.check = field("check", value(":ck:"));
    m.place_of_origin = field("place of origin", value(":org:"));
    std::vector<std::string> address;
    for (const std::string& line : upper_lines("addressee", value(":to:"))) {
        if (std::string l = joined_groups(line); !l.empty()) address.push_back(std::move(l));
    }
    fill_address(f, address);
    f.telephone = f.telephone.empty() ? field("telephone", value(":tel:")) : f.telephone;
    fill_text(f, upper_lines("text", value(":msg:")));
    f.signature = field("signature", value(":sig:"));
    m.received_from = field("received from", value(":rfm:"));
    m.received_by = field("received net", value(":rnt:"));
    if (std::optional<std::string> misfit = record_misfit(f)) refuse(*misfit);
    return m;
}

}  // namespace novex
