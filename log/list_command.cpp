// list: one line per record, or every field as JSON (an array of objects, one per line) or CSV
// (a heading row, then one row per record; --csv-raw without the guard against formulas).
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "log/arrl_check.h"
#include "log/commands.h"
#include "log/record_fields.h"

namespace novex {

namespace {

enum class ListForm : uint8_t { Lines, Json, Csv, CsvRaw };

// A field that a spreadsheet would take for a formula (or whose first character it drops) is
// shown as text with a leading "'", the usual spreadsheet rule: relayed traffic is text from
// third parties, and a field "=HYPERLINK(...)" must not become a live link or command.
void write_csv_field(Output& out, std::string_view field, bool raw) {
    static constexpr std::string_view formula_starts = "=+-@\t\r";
    if (raw || field.empty() || formula_starts.find(field.front()) == std::string_view::npos) {
        out.csv(field);
        return;
    }
    std::string guarded = "'";
    guarded += field;
    out.csv(guarded);
}

// A record's JSON object after its position.
void write_json(Output& out, const LogStretch& s) {
    out.raw(",\"offset\":").number(s.offset).raw(",\"length\":").number(s.length);
    for (const NamedField& field : named_fields()) {
        if (field.member == &MessageForm::signature) continue;
        out.raw(",\"").raw(field.name).raw("\":").json(s.record.form.*field.member);
    }
    out.raw(",\"text\":[");
    bool first_line = true;
    for (const Text& line : message_text(s.record)) {
        if (!first_line) out.raw(",");
        out.json(line);
        first_line = false;
    }
    out.raw("],\"signature\":").json(s.record.form.signature);
    out.raw(",\"check\":\"").raw(check_text(message_check(s.record))).raw("\"");
    out.raw(s.record.ambiguous_fields ? ",\"ambiguous\":true}" : ",\"ambiguous\":false}");
}

void write_csv_heading(Output& out) {
    out.raw("position,offset,length");
    for (const NamedField& field : named_fields()) {
        if (field.member != &MessageForm::signature) out.raw(",").raw(field.name);
    }
    for (int k = 1; k <= 12; ++k) out.raw(",text_").number(static_cast<uint64_t>(k));
    out.raw(",signature,check\r\n");
}

// A record's CSV row after its position.
void write_csv(Output& out, const LogStretch& s, bool raw) {
    out.raw(",").number(s.offset).raw(",").number(s.length);
    for (const NamedField& field : named_fields()) {
        if (field.member == &MessageForm::signature) continue;
        write_csv_field(out.raw(","), s.record.form.*field.member, raw);
    }
    const size_t lines = message_text_lines(s.record);
    for (size_t k = 0; k < s.record.form.text_lines.size(); ++k) {
        const std::string_view line =
            k < lines ? std::string_view(s.record.form.text_lines[k]) : "";
        write_csv_field(out.raw(","), line, raw);
    }
    write_csv_field(out.raw(","), s.record.form.signature, raw);
    out.raw(",").raw(check_text(message_check(s.record))).raw("\r\n");
}

// `prefix` and `n` in decimal, at the end of `buffer`: no allocation per list line.
std::string_view decimal(uint64_t n, std::array<char, 24>& buffer, std::string_view prefix = {}) {
    size_t k = buffer.size();
    do {
        buffer[--k] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    k -= prefix.size();
    std::copy(prefix.begin(), prefix.end(), buffer.begin() + static_cast<long>(k));
    return {buffer.data() + k, buffer.size() - k};
}

void right(Output& out, uint64_t n, size_t width, std::string_view prefix = {}) {
    std::array<char, 24> buffer;
    const std::string_view digits = decimal(n, buffer, prefix);
    static constexpr std::string_view blanks = "                        ";
    out.raw(blanks.substr(0, digits.size() < width ? width - digits.size() : 0)).raw(digits);
}

// A column of the list that may be narrowed: the text cut to leave the layout's gap.
void narrowed_column(Output& out, std::string_view text, size_t width, const ListLayout& layout) {
    out.column(text, width - layout.gap, layout.cut).raw(std::string_view("  ", layout.gap));
}

}  // namespace

ListLayout list_layout(const Output& out) {
    ListLayout layout;
    winsize size{};
    if (!::isatty(out.fd()) || ::ioctl(out.fd(), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return layout;
    if (out.charset() == Charset::Utf8) layout.cut = "\u2026";
    layout.gap = 1;
    // The other columns keep their widths; the addressee and sender share what is left, as the
    // whole columns do, down to a few characters each.
    constexpr size_t others = 7 + 9 + 11 + 8 + 11 + 7 + 6;
    constexpr size_t narrowest = 6;
    const size_t room = size.ws_col > others ? size.ws_col - others : 0;
    if (room >= layout.to + layout.from) return layout;
    layout.to = std::max(narrowest, (room + 1) / 2);
    layout.from = std::max(narrowest, room - std::min(room, layout.to));
    return layout;
}

void write_list_heading(Output& out, const ListLayout& layout) {
    out.raw("POS    NR       DATE       UTC     PRIORITY   ");
    out.column("TO", layout.to).column("FROM", layout.from).raw("  CHECK LINES\n");
}

void write_list_position(Output& out, size_t position) {
    std::array<char, 24> buffer;
    out.column(decimal(position, buffer, "#"), 7);
}

void write_list_rest(Output& out, const LogRecord& record, const ListLayout& layout) {
    const MessageForm& f = record.form;
    out.column(f.message_number, 9).column(f.date, 11).column(f.utc_time, 8);
    out.column(f.priority, 11);
    narrowed_column(out, f.to, layout.to, layout);
    narrowed_column(out, f.from, layout.from, layout);
    const MessageCheck check = message_check(record);
    right(out, check.groups, 7, check.arl ? "ARL " : "");
    right(out, message_text_lines(record), 6);
    out.raw("\n");
}

void write_list_line(Output& out, const LogRecord& record, size_t position,
                     const ListLayout& layout) {
    write_list_position(out, position);
    write_list_rest(out, record, layout);
}

int list_command(CommandContext& context, Arguments args) {
    ListForm form = ListForm::Lines;
    for (const std::string& arg : args) {
        if (arg == "--json" && form == ListForm::Lines) {
            form = ListForm::Json;
        } else if (arg == "--csv" && form == ListForm::Lines) {
            form = ListForm::Csv;
        } else if (arg == "--csv-raw" && form == ListForm::Lines) {
            form = ListForm::CsvRaw;
        } else {
            bad_argument("list", arg);
        }
    }
    Output& out = context.out;
    FileDescriptor log = open_log_for_reading(context.log_path);
    const ListLayout layout = list_layout(out);
    if (form == ListForm::Lines) write_list_heading(out, layout);
    if (form == ListForm::Json) out.raw("[\n");
    if (form == ListForm::Csv || form == ListForm::CsvRaw) write_csv_heading(out);
    // Each record's text but its position is written on the threads that read the log.
    const StretchRenderer renderer{out.charset(), [&](const LogStretch& s, Output& text) {
                                       if (s.kind != LogStretch::Kind::Record) return;
                                       switch (form) {
                                           case ListForm::Lines:
                                               write_list_rest(text, s.record, layout);
                                               break;
                                           case ListForm::Json:
                                               write_json(text, s);
                                               break;
                                           case ListForm::Csv:
                                           case ListForm::CsvRaw:
                                               write_csv(text, s, form == ListForm::CsvRaw);
                                               break;
                                       }
                                   }};
    bool first = true;
    scan_log_rendered(std::move(log), context.log_path, &renderer,
                      [&](const LogStretch& s, size_t position, std::string_view rendered) {
                          if (s.kind != LogStretch::Kind::Record) return;
                          switch (form) {
                              case ListForm::Lines:
                                  write_list_position(out, position);
                                  break;
                              case ListForm::Json:
                                  out.raw(first ? "{\"position\":" : ",\n{\"position\":");
                                  out.number(position);
                                  break;
                              case ListForm::Csv:
                              case ListForm::CsvRaw:
                                  out.number(position);
                                  break;
                          }
                          out.raw(rendered);
                          first = false;
                      });
    if (form == ListForm::Json) out.raw(first ? "]\n" : "\n]\n");
    return 0;
}

}  // namespace novex
