// The record's text lines, and the formatter that applies the channels' zone rule to the layout.
#include "record/message_record.h"

#include "console/print_zones.h"

namespace novex {

size_t record_text_line_count(const MessageForm& form) {
    for (size_t k = 0; k < form.text_lines.size(); ++k) {
        if (equal(form.text_lines[k], Text(record_end_word))) return k + 1;
    }
    return form.text_lines.size();
}

bool record_has_log_empty_line(const MessageForm& form) {
    return record_text_line_count(form) < form.text_lines.size();
}

std::string_view record_item_text(const RecordItem& item, const MessageForm& form) {
    if (item.field) return form.*item.field;
    return item.label;
}

std::string format_message_record(const MessageForm& form, RecordTarget target) {
    std::string out;
    out.reserve(1024);
    uint8_t column = 0;
    const auto put = [&](std::string_view bytes) {
        for (char c : bytes) column = column_after(column, c);
        out.append(bytes);
    };
    for_each_record_line(form, [&](std::span<const RecordPiece> pieces, bool log_only) {
        if (log_only && target == RecordTarget::Copy) return;
        for (const RecordPiece& piece : pieces) {
            put(piece.text);
            if (piece.end == PrintEnd::NextZone) put(std::string(blanks_to_next_zone(column), ' '));
            if (piece.end == PrintEnd::NewLine) put("\r\n");
        }
    });
    return out;
}

}  // namespace novex
