// The message record: one finished message as the log NOVEX.TXT and the message copy receive
// it, its layout held once as data for the editor's writer and for the readers of the log.
//
// A record is the head (sixteen lines of labels and header fields), the text lines up to the one
// holding END or up to line 12, in the log only one empty line when the text ended before line
// 12, and the closing line with the signature. Every line ends with CR LF; a field that ends in
// a zone is padded as the output channels pad it (console/print_zones.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "editor/message_form.h"

namespace novex {

// One item of a record line: a fixed label (field == nullptr) or a field of the form, and how
// the channel ends it.
struct RecordItem {
    std::string_view label;
    Text MessageForm::*field = nullptr;
    PrintEnd end = PrintEnd::Stay;
};

// One line of the layout: its items in order, the last one ending the line.
using RecordLineLayout = std::span<const RecordItem>;

// The sixteen lines before the message text.
std::span<const RecordLineLayout> record_head_layout();
// The closing line: "BREAK TEXT " to the next zone, the signature.
RecordLineLayout record_tail_layout();

constexpr size_t record_separator_width = 78;
constexpr std::string_view record_end_word = "END";

// The text lines a record holds: up to and with the first one that is exactly END, else all 12.
size_t record_text_line_count(const MessageForm& form);
// The log, and only the log, has an empty line after a text ended before line 12.
bool record_has_log_empty_line(const MessageForm& form);

// The text an item prints for a form.
std::string_view record_item_text(const RecordItem& item, const MessageForm& form);

// One line of a record as printed: each text and how it ends.
struct RecordPiece {
    std::string_view text;
    PrintEnd end;
};
// Calls `line(pieces, log_only)` for every line of the form's record in order; `log_only`
// marks the log's empty line. The editor's writer and the formatter both walk this.
template <typename LineFn>
void for_each_record_line(const MessageForm& form, LineFn&& line);

enum class RecordTarget : uint8_t { Log, Copy };

// Exactly the bytes the target receives for the form when it is a disk file.
std::string format_message_record(const MessageForm& form, RecordTarget target = RecordTarget::Log);

// ---------------------------------------------------------------------------------------------

template <typename LineFn>
void for_each_record_line(const MessageForm& form, LineFn&& line) {
    RecordPiece pieces[8];
    const auto emit = [&](RecordLineLayout layout) {
        size_t n = 0;
        for (const RecordItem& item : layout)
            pieces[n++] = RecordPiece{record_item_text(item, form), item.end};
        line(std::span<const RecordPiece>(pieces, n), false);
    };
    for (RecordLineLayout layout : record_head_layout()) emit(layout);
    const size_t lines = record_text_line_count(form);
    for (size_t k = 0; k < lines; ++k) {
        pieces[0] = RecordPiece{form.text_lines[k], PrintEnd::NewLine};
        line(std::span<const RecordPiece>(pieces, 1), false);
    }
    if (record_has_log_empty_line(form)) {
        pieces[0] = RecordPiece{{}, PrintEnd::NewLine};
        line(std::span<const RecordPiece>(pieces, 1), true);
    }
    emit(record_tail_layout());
}

}  // namespace novex
