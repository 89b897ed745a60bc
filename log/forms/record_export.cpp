// JSON and CSV of a record: every field by its name, the text lines, the signature and the check.
#include "log/forms/record_export.h"

#include <string>

#include "record/arrl_check.h"
#include "record/record_fields.h"

namespace novex {

namespace {

// A field that a spreadsheet would take for a formula (or whose first character it drops) is
// shown as text with a leading "'", the usual spreadsheet rule: relayed traffic is text from
// third parties, and a field "=HYPERLINK(...)" must not become a live link or command. What the
// spreadsheet reads is the character written, which on an ASCII locale may be a code page
// letter's nearest ASCII ("\u253c1+2" written "+1+2"), so both are looked at.
void write_csv_field(Output& out, std::string_view field, bool raw) {
    static constexpr std::u32string_view formula_starts = U"=+-@\t\r";
    const auto starts_formula = [](char32_t c) {
        return formula_starts.find(c) != std::u32string_view::npos;
    };
    if (raw || field.empty() ||
        !(starts_formula(static_cast<unsigned char>(field.front())) ||
          starts_formula(out.first_written(field)))) {
        out.csv(field);
        return;
    }
    std::string guarded = "'";
    guarded += field;
    out.csv(guarded);
}

// The columns of the handling, each the last entry of its kind.
constexpr std::string_view handling_columns =
    ",received_from,received_through,received_at,place_of_origin,check_as_received,sent_to,"
    "sent_through,sent_at,delivered_to,delivered_by,delivered_at";

const HandlingEntry* last_of(const RecordHandling& h, HandlingKind kind) {
    const HandlingEntry* last = nullptr;
    for (const HandlingEntry& e : h.entries) {
        if (e.kind == kind) last = &e;
    }
    return last;
}

void write_json_fields(Output& out, const LogStretch& s) {
    out.raw(",\"offset\":").number(s.offset).raw(",\"length\":").number(s.length);
    for (const NamedField& field : named_fields()) {
        if (field.member == &MessageForm::signature) continue;
        out.raw(",\"").raw(field.name).raw("\":").json(s.record.form().*field.member);
    }
    out.raw(",\"text\":[");
    bool first_line = true;
    for (const Text& line : message_text(s.record)) {
        if (!first_line) out.raw(",");
        out.json(line);
        first_line = false;
    }
    out.raw("],\"signature\":").json(s.record.form().signature);
    out.raw(",\"check\":\"").raw(check_text(message_check(s.record))).raw("\"");
    out.raw(s.record.ambiguous_fields ? ",\"ambiguous\":true" : ",\"ambiguous\":false");
}

}  // namespace

// A record's JSON object after its position.
void write_json_record(Output& out, const LogStretch& s) {
    write_json_fields(out, s);
    out.raw("}");
}

void write_json_record(Output& out, const LogStretch& s, const HandlingFile& handling) {
    write_json_fields(out, s);
    out.raw(",\"handled\":[");
    bool first = true;
    for (const HandlingEntry& e : handling_of(handling, s.offset, s.bytes).entries) {
        out.raw(first ? "{\"kind\":\"" : ",{\"kind\":\"");
        for (char c : handling_kind_word(e.kind))
            out.raw(std::string(1, static_cast<char>(c | 0x20)));
        out.raw("\",\"who\":").json(e.who);
        out.raw(e.kind == HandlingKind::Delivered ? ",\"by\":" : ",\"through\":").json(e.by);
        out.raw(",\"at\":\"").raw(e.at).raw("\",\"place_of_origin\":").json(e.origin);
        out.raw(",\"check\":").json(e.check).raw("}");
        first = false;
    }
    out.raw("]}");
}

void write_csv_heading(Output& out, bool with_handling) {
    out.raw("position,offset,length");
    for (const NamedField& field : named_fields()) {
        if (field.member != &MessageForm::signature) out.raw(",").raw(field.name);
    }
    for (int k = 1; k <= 12; ++k) out.raw(",text_").number(static_cast<uint64_t>(k));
    out.raw(",signature,check");
    if (with_handling) out.raw(handling_columns);
    out.raw("\r\n");
}

// A record's CSV row after its position.
void write_csv_record(Output& out, const LogStretch& s, bool raw, const HandlingFile* handling) {
    out.raw(",").number(s.offset).raw(",").number(s.length);
    for (const NamedField& field : named_fields()) {
        if (field.member == &MessageForm::signature) continue;
        write_csv_field(out.raw(","), s.record.form().*field.member, raw);
    }
    const size_t lines = message_text_lines(s.record);
    for (size_t k = 0; k < s.record.form().text_lines.size(); ++k) {
        const std::string_view line =
            k < lines ? std::string_view(s.record.form().text_lines[k]) : "";
        write_csv_field(out.raw(","), line, raw);
    }
    write_csv_field(out.raw(","), s.record.form().signature, raw);
    out.raw(",").raw(check_text(message_check(s.record)));
    if (handling) {
        const RecordHandling h = handling_of(*handling, s.offset, s.bytes);
        for (HandlingKind kind :
             {HandlingKind::Received, HandlingKind::Sent, HandlingKind::Delivered}) {
            const HandlingEntry* e = last_of(h, kind);
            const HandlingEntry none;
            const HandlingEntry& v = e ? *e : none;
            write_csv_field(out.raw(","), v.who, raw);
            write_csv_field(out.raw(","), v.by, raw);
            out.raw(",").raw(v.at);
            if (kind == HandlingKind::Received) {
                write_csv_field(out.raw(","), v.origin, raw);
                write_csv_field(out.raw(","), v.check, raw);
            }
        }
    }
    out.raw("\r\n");
}

}  // namespace novex
