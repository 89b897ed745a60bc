// Reading one message record back from the bytes of a log, by the record's fixed layout
// (record/message_record.h) and nothing else: the separator, the two header lines, the address
// block, the text up to END or line 12, the log's empty line, BREAK TEXT and the signature.
//
// A field that ends in a zone is followed by 1 to 14 blanks up to the next multiple of 14
// columns; its own trailing blanks cannot be told from that padding and are dropped. Every other
// field, the text lines and the signature come back exactly. A field may hold a label: every
// reading of a header line that the zone rule allows is considered, and a line that can be read
// more than one way is flagged (the first reading, the one with the shortest first field, is
// kept).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "record/message_form.h"
#include "record/message_record.h"

namespace novex {

// The longest line the reader takes as part of a record, CR LF included: well above what the
// editor writes (four fields of 255 characters and their labels on one line).
constexpr size_t max_record_line = 4096;
// The most bytes a record can take: 16 head lines, 12 text lines, the empty line and BREAK TEXT.
constexpr size_t max_record_bytes = 30 * max_record_line;

// A record as read: each field and text line a view of the bytes it was read from, so that
// reading allocates nothing; the views are good as long as those bytes are. A copy, and a
// record made from a form, hold their fields themselves; a move keeps what it views. The form
// is made only for a caller that asks for it, once (form() keeps it: not to be called on one
// record from two threads at once).
class LogRecord {
  public:
    size_t text_lines = 0;  // lines stored, the END line included
    bool ambiguous_fields = false;

    LogRecord() = default;
    // A record of the form's fields as they are, `text_lines` of its text stored.
    LogRecord(const MessageForm& form, size_t text_lines);
    LogRecord(const LogRecord& other);
    LogRecord(LogRecord&& other) noexcept;
    LogRecord& operator=(const LogRecord& other);
    LogRecord& operator=(LogRecord&& other) noexcept;

    // The field in `slot` (record_field_slot: the fields in record order).
    std::string_view field(size_t slot) const { return fields_[slot]; }
    // The field of a member known when the program is built: its slot is found then.
    template <Text MessageForm::*member>
    std::string_view field() const {
        constexpr size_t slot = record_field_slot(member);
        static_assert(slot < record_field_count(), "a field of the record");
        return fields_[slot];
    }
    // The field of a member given at run time (the layout looked through).
    std::string_view field(Text MessageForm::*member) const {
        return fields_[record_field_slot(member)];
    }
    // Text line `k` from 0 (in a record read, empty from text_lines on).
    std::string_view text_line(size_t k) const { return text_[k]; }
    // Every field in slot order, and all twelve text lines: for a writer that takes them in a row.
    std::span<const std::string_view> fields() const { return fields_; }
    std::span<const std::string_view> text() const { return text_; }
    // Every field as a form (the text lines from text_lines on empty).
    const MessageForm& form() const;
    // The bytes read moved from `from` to `to` (the same record, kept elsewhere): the views
    // follow them. A record that holds its fields is left as it is.
    void rebase(const char* from, const char* to);

  private:
    friend class RecordReading;
    void hold(MessageForm&& form);

    std::array<std::string_view, record_field_count()> fields_{};
    std::array<std::string_view, 12> text_{};
    bool holds_ = false;  // the views are into form_
    mutable bool formed_ = false;
    mutable MessageForm form_;
};

// Why bytes that start with a separator are not a record.
struct ParseFailure {
    size_t line = 0;  // 1-based line of the record where the layout stopped matching
    const char* why = "";
    bool cut_short = false;  // the bytes ended inside the record: more of them may make it whole
};

// The record at the start of `bytes`. Returns its length, or 0 when no whole record starts
// there (`failure` says where and why). Unless `failure.cut_short`, the answer is the same for
// any longer `bytes`; with it, it is final only where `bytes` holds at least max_record_bytes or
// runs to the end of the input. `separators`: offsets (within the record, after its first line) of
// lines that end with a line of 78 "=", where another record could start; at most four kept,
// `separator_count` counts them all.
struct SeparatorLines {
    std::array<size_t, 4> offsets{};
    size_t count = 0;
};
size_t parse_record(std::string_view bytes, LogRecord& out, ParseFailure& failure,
                    SeparatorLines& separators);

// The record read as parse_record reads it, with the blocks of bytes read 16 at a time whatever
// the processor has: the same answers, for tests to hold the two forms to each other anywhere.
size_t parse_record_narrow(std::string_view bytes, LogRecord& out, ParseFailure& failure,
                           SeparatorLines& separators);

// The record read as parse_record reads it, but line by line and every head line by
// count_readings_by_columns: the same answers the slow way, to hold the fast one to.
size_t parse_record_by_columns(std::string_view bytes, LogRecord& out, ParseFailure& failure,
                               SeparatorLines& separators);

// The readings of one head line (without its CR LF) by its layout, counted up to `limit`; the
// first one's fields go to `out` when given. count_readings reads a line as parse_record does:
// on a line of printable characters shorter than 256 columns are byte offsets and only the zone
// edges need looking at. count_readings_by_columns follows the column rule through every
// character. Both take any line.
int count_readings(std::string_view line, RecordLineLayout layout, MessageForm* out, int limit);
int count_readings_by_columns(std::string_view line, RecordLineLayout layout, MessageForm* out,
                              int limit);

// The 80 bytes of a separator line, CR LF included.
std::string_view separator_line();
constexpr size_t separator_line_size = record_separator_width + 2;
// Whether `bytes` start with a separator line: where a record may start. A compare with no
// call, for a reader that asks before every record.
bool starts_with_separator(std::string_view bytes);
// Whether the line that ends just before `line_end` (the offset of its LF) ends with a
// separator; the record would then start at line_end + 1 - separator_line().size().
bool ends_with_separator(std::string_view bytes, size_t line_end);

// The text lines before the END line.
size_t message_text_lines(const LogRecord& record);

}  // namespace novex
