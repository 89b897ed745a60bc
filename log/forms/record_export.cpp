// JSON and CSV of a record: every field by its name, the text lines, the signature and the check.
#include "log/forms/record_export.h"

#include <span>
#include <string>
#include <vector>

#include "record/arrl_check.h"
#include "record/record_fields.h"

namespace novex {

namespace {

using namespace std::string_view_literals;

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

// The record's fields in slot order, the signature last: those before it go out in a row.
constexpr size_t signature_slot = record_field_slot(&MessageForm::signature);
static_assert(signature_slot + 1 == record_field_count(), "the signature is the last field");

// The names of the fields before the signature as JSON writes them before the value (`,"name":`),
// in slot order, and the text lines' (the first opens the array), made once.
struct JsonKeys {
    std::vector<std::string> names;
    std::vector<std::string_view> fields, lines;
};
const JsonKeys& json_keys() {
    static const JsonKeys keys = [] {
        JsonKeys k;
        k.names.resize(signature_slot);
        for (const NamedField& field : named_fields()) {
            const size_t slot = record_field_slot(field.member);
            if (slot < signature_slot) k.names[slot] = ",\"" + std::string(field.name) + "\":";
        }
        k.fields.assign(k.names.begin(), k.names.end());
        k.lines.assign(12, ",");
        k.lines.front() = ",\"text\":[";
        return k;
    }();
    return keys;
}

void write_check(Output& out, const LogRecord& record) {
    const MessageCheck check = message_check(record);
    out.number(check.groups, 0, check.arl ? "ARL " : "");
}

void write_json_fields(Output& out, const LogStretch& s) {
    out.raw(",\"offset\":").number(s.offset).raw(",\"length\":").number(s.length);
    const JsonKeys& keys = json_keys();
    out.json(keys.fields, s.record.fields().first(signature_slot));
    const size_t lines = message_text_lines(s.record);
    out.json(keys.lines, s.record.text().first(lines));
    out.json(lines ? "],\"signature\":"sv : ",\"text\":[],\"signature\":"sv,
             s.record.field(signature_slot));
    out.raw(",\"check\":\"");
    write_check(out, s.record);
    out.raw(s.record.ambiguous_fields ? "\",\"ambiguous\":true" : "\",\"ambiguous\":false");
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
        for (char c : handling_kind_word(e.kind)) {
            const char lower = static_cast<char>(c | 0x20);
            out.raw(std::string_view(&lower, 1));
        }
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

// A record's CSV row after its position. Relayed traffic is text from third parties: unless raw,
// a field "=HYPERLINK(...)" must not become a live link or command in a spreadsheet (Output::csv's
// guard).
void write_csv_record(Output& out, const LogStretch& s, bool raw, const HandlingFile* handling) {
    out.raw(",").number(s.offset).raw(",").number(s.length);
    const bool guard = !raw;
    out.csv_after_commas(s.record.fields().first(signature_slot), guard);
    const size_t lines = message_text_lines(s.record);
    out.csv_after_commas(s.record.text().first(lines), guard);
    // The lines from END on are empty fields.
    static constexpr std::string_view commas = ",,,,,,,,,,,,";
    out.raw(commas.substr(0, commas.size() - lines));
    out.csv_after_comma(s.record.field(signature_slot), guard);
    write_check(out.raw(","), s.record);
    if (handling) {
        const RecordHandling h = handling_of(*handling, s.offset, s.bytes);
        for (HandlingKind kind :
             {HandlingKind::Received, HandlingKind::Sent, HandlingKind::Delivered}) {
            const HandlingEntry* e = last_of(h, kind);
            const HandlingEntry none;
            const HandlingEntry& v = e ? *e : none;
            out.csv_after_comma(v.who, guard).csv_after_comma(v.by, guard);
            out.raw(",").raw(v.at);
            if (kind == HandlingKind::Received) {
                out.csv_after_comma(v.origin, guard).csv_after_comma(v.check, guard);
            }
        }
    }
    out.raw("\r\n");
}

}  // namespace novex
