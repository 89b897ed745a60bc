// The record reader: lines split at CR LF, each head line matched against its layout with every
// reading the zone rule allows, the text section counted exactly as the editor writes it.
#include "record/record_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "console/print_zones.h"
#include "platform/byte_bits.h"
#include "record/message_record.h"

namespace novex {

namespace {

const std::string separator_bytes = std::string(record_separator_width, '=') + "\r\n";

uint8_t advance(uint8_t column, std::string_view bytes) {
    for (char c : bytes) column = column_after(column, c);
    return column;
}

// Whether `raw` (a field and the blanks after it, starting at `column`) is a field padded to
// the next zone: some number of its trailing blanks must be exactly the padding. `after` is
// then the column after it.
bool zone_fits(std::string_view raw, uint8_t column, uint8_t& after) {
    size_t blanks = 0;
    while (blanks < raw.size() && raw[raw.size() - 1 - blanks] == ' ') ++blanks;
    if (blanks == 0) return false;
    const uint8_t after_text = advance(column, raw.substr(0, raw.size() - blanks));
    after = static_cast<uint8_t>(after_text + blanks);
    // The padding is at most a zone: only the last 14 blanks can be it.
    for (size_t own = blanks > 14 ? blanks - 14 : 0; own < blanks; ++own) {
        if (blanks_to_next_zone(static_cast<uint8_t>(after_text + own)) == blanks - own)
            return true;
    }
    return false;
}

uint64_t load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint32_t load32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr uint64_t eight_blanks = 0x2020202020202020ull;

// The field's trailing blanks dropped, eight at a time where the padding is long.
std::string_view trim_blanks(std::string_view s) {
    while (s.size() >= 8 && load64(s.data() + s.size() - 8) == eight_blanks) s.remove_suffix(8);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Whether the `n` bytes at `a` and `b` are the same: labels and zone padding, short and
// compared a word at a time (overlapping at the end) without a call.
inline bool same_bytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
        for (size_t k = 0; k + 8 < n; k += 8) {
            if (load64(a + k) != load64(b + k)) return false;
        }
        return load64(a + n - 8) == load64(b + n - 8);
    }
    if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
    for (size_t k = 0; k < n; ++k) {
        if (a[k] != b[k]) return false;
    }
    return true;
}

// Where `text` (not empty) first stands in `line` from `from` on. Most places of its first
// character are ruled out by its last one, without a call.
size_t find_text(std::string_view line, std::string_view text, size_t from) {
    if (from > line.size() || line.size() - from < text.size()) return std::string_view::npos;
    const char* const base = line.data();
    const char* const last = base + (line.size() - text.size());
    for (const char* p = base + from; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, text[0], static_cast<size_t>(last - p) + 1));
        if (!p) break;
        if (p[text.size() - 1] == text.back() &&
            std::memcmp(p + 1, text.data() + 1, text.size() - 1) == 0)
            return static_cast<size_t>(p - base);
    }
    return std::string_view::npos;
}

// The next place from `from` on where `label` stands in `line`. Labels start with blanks and
// zone padding is all blanks, so the search is for the label's first other character.
size_t find_label(std::string_view line, std::string_view label, size_t from) {
    const size_t blanks = label.find_first_not_of(' ');
    if (blanks == 0 || blanks == std::string_view::npos) return find_text(line, label, from);
    const std::string_view core = label.substr(blanks);
    for (size_t at = find_text(line, core, from + blanks); at != std::string_view::npos;
         at = find_text(line, core, at + 1)) {
        if (line.compare(at - blanks, blanks, label.substr(0, blanks)) == 0) return at - blanks;
    }
    return std::string_view::npos;
}

// Whether `label` stands in `line` at byte `pos`; the first byte rules out most misplaced
// readings without a call.
inline bool label_at(std::string_view line, size_t pos, std::string_view label) {
    return line.size() - pos >= label.size() && line[pos] == label[0] &&
           same_bytes(line.data() + pos, label.data(), label.size());
}

// Whether `n` blanks (at most a zone) stand in `line` from byte `pos`.
inline bool blanks_at(std::string_view line, size_t pos, size_t n) {
    static constexpr std::string_view zone_of_blanks = "                ";
    static_assert(zone_of_blanks.size() >= print_zone_width);
    return line.size() - pos >= n && same_bytes(line.data() + pos, zone_of_blanks.data(), n);
}

// The readings of `line` by the items from `i` on, from byte `pos` at channel column `column`,
// counted up to `limit`; the first one's fields go to `out` (when given), the line's fields in
// order, `f` of them before item `i`.
int match_items(std::string_view line, RecordLineLayout items, size_t i, size_t f, size_t pos,
                uint8_t column, std::string_view* out, int limit) {
    if (i == items.size()) return pos == line.size() ? 1 : 0;
    const RecordItem& item = items[i];
    if (!item.field) {
        if (!label_at(line, pos, item.label)) return 0;
        pos += item.label.size();
        if (item.end == PrintEnd::NewLine) return i + 1 == items.size() && pos == line.size();
        // Labels are printable ASCII: each character one column.
        column = static_cast<uint8_t>(column + item.label.size());
        if (item.end == PrintEnd::NextZone) {
            const size_t blanks = blanks_to_next_zone(column);
            if (!blanks_at(line, pos, blanks)) return 0;
            pos += blanks;
            column = static_cast<uint8_t>(column + blanks);
        }
        return match_items(line, items, i + 1, f, pos, column, out, limit);
    }
    if (item.end == PrintEnd::NewLine) {
        if (i + 1 != items.size()) return 0;
        if (out) out[f] = line.substr(pos);
        return 1;
    }
    // A field that ends in a zone is followed by a label in every line of the layout.
    if (i + 1 == items.size() || items[i + 1].field) return 0;
    const std::string_view next = items[i + 1].label;
    int found = 0;
    for (size_t at = find_label(line, next, pos); at != std::string_view::npos && found < limit;
         at = find_label(line, next, at + 1)) {
        const std::string_view raw = line.substr(pos, at - pos);
        uint8_t after = 0;
        if (!zone_fits(raw, column, after)) continue;
        const int readings = match_items(line, items, i + 1, f + 1, at, after,
                                         found == 0 ? out : nullptr, limit - found);
        if (readings > 0 && found == 0 && out) out[f] = trim_blanks(raw);
        found += readings;
    }
    return found;
}

// The readings of a line of printable characters shorter than 256 (the `clean` lines, which
// are nearly all): columns are then byte offsets, so a field padded to its zone ends at a
// multiple of 14 after at least one blank, and only those places need looking at for the next
// label. Gives what match_items gives on such a line.
int match_clean(std::string_view line, RecordLineLayout items, size_t i, size_t f, size_t pos,
                std::string_view* out, int limit) {
    if (i == items.size()) return pos == line.size() ? 1 : 0;
    const RecordItem& item = items[i];
    if (!item.field) {
        if (!label_at(line, pos, item.label)) return 0;
        pos += item.label.size();
        if (item.end == PrintEnd::NewLine) return i + 1 == items.size() && pos == line.size();
        if (item.end == PrintEnd::NextZone) {
            const size_t blanks = blanks_to_next_zone(static_cast<uint8_t>(pos));
            if (!blanks_at(line, pos, blanks)) return 0;
            pos += blanks;
        }
        return match_clean(line, items, i + 1, f, pos, out, limit);
    }
    if (item.end == PrintEnd::NewLine) {
        if (i + 1 != items.size()) return 0;
        if (out) out[f] = line.substr(pos);
        return 1;
    }
    if (i + 1 == items.size() || items[i + 1].field) return 0;
    const std::string_view next = items[i + 1].label;
    int found = 0;
    const size_t zone = static_cast<size_t>(print_zone_width);
    for (size_t at = (pos / zone + 1) * zone; at + next.size() <= line.size() && found < limit;
         at += zone) {
        if (line[at - 1] != ' ' || line[at] != next[0] || line[at + 1] != next[1] ||
            std::memcmp(line.data() + at, next.data(), next.size()) != 0)
            continue;
        const int readings =
            match_clean(line, items, i + 1, f + 1, at, found == 0 ? out : nullptr, limit - found);
        if (readings > 0 && found == 0 && out) out[f] = trim_blanks(line.substr(pos, at - pos));
        found += readings;
    }
    return found;
}

// What the colon rule below needs of a line of the layout, worked out once: whether the line
// has a field that ends in a zone (only those lines are searched), how many labels it has and
// where the colon of each label stands in it.
struct LineShape {
    bool searched = false;
    bool colons_only_in_labels = true;  // each label holds exactly one colon
    uint8_t labels = 0;
    std::array<uint8_t, record_line_items_max()> colon{};  // by item
};

constexpr LineShape shape_of(RecordLineLayout items) {
    LineShape shape;
    for (size_t i = 0; i < items.size(); ++i) {
        const RecordItem& item = items[i];
        if (item.field) {
            shape.searched = shape.searched || item.end == PrintEnd::NextZone;
            continue;
        }
        const size_t colon = item.label.find(':');
        if (colon == std::string_view::npos ||
            item.label.find(':', colon + 1) != std::string_view::npos)
            shape.colons_only_in_labels = false;
        shape.colon[i] = static_cast<uint8_t>(colon);
        ++shape.labels;
    }
    return shape;
}

constexpr auto head_shapes = [] {
    std::array<LineShape, record_head_layout().size()> shapes{};
    for (size_t k = 0; k < shapes.size(); ++k) shapes[k] = shape_of(record_head_layout()[k]);
    return shapes;
}();
constexpr LineShape tail_shape = shape_of(record_tail_layout());

// The slot of each head line's first field, and of the closing line's: the lines' fields
// follow one another in record order.
constexpr auto head_first_slots = [] {
    std::array<size_t, record_head_layout().size() + 1> slots{};
    size_t n = 0;
    for (size_t k = 0; k < record_head_layout().size(); ++k) {
        slots[k] = n;
        for (const RecordItem& item : record_head_layout()[k]) n += item.field ? 1 : 0;
    }
    slots.back() = n;
    return slots;
}();

// The colons of a clean line (as match_clean takes) into `colons`, up to `most`; returns how
// many it holds, or most + 1 when it holds more. The line is read 64 bytes at a time: where
// fewer than 64 bytes of `bytes` are left from a block on, that block is copied out first.
size_t line_colons(std::string_view line, std::string_view bytes, size_t* colons, size_t most) {
    size_t found = 0;
    const char* const end = bytes.data() + bytes.size();
    for (size_t at = 0; at < line.size(); at += 64) {
        const char* p = line.data() + at;
        char copy[64];
        if (end - p < 64) {
            std::memset(copy, 0, sizeof copy);
            std::memcpy(copy, p, static_cast<size_t>(end - p));
            p = copy;
        }
        uint64_t bits = bytes_equal(p, ':');
        if (line.size() - at < 64) bits &= (uint64_t{1} << (line.size() - at)) - 1;
        for (; bits != 0; bits &= bits - 1) {
            if (found == most) return most + 1;
            colons[found++] = at + static_cast<size_t>(__builtin_ctzll(bits));
        }
    }
    return found;
}

// The one reading of a clean line (as match_clean takes) in which every colon is a label's:
// each label holds one colon, so no field holds a label and each label stands where its colon
// does; nothing need be searched and no second reading can exist. Gives what match_clean gives,
// or -1 where the line is not searched, or holds a colon of its own, which only the search can
// read. `bytes` holds the line (and is read past it).
int match_by_colons(std::string_view line, std::string_view bytes, RecordLineLayout items,
                    const LineShape& shape, std::string_view* out) {
    if (!shape.searched || !shape.colons_only_in_labels) return -1;
    std::array<size_t, record_line_items_max()> colons{};
    if (line_colons(line, bytes, colons.data(), shape.labels) != shape.labels) return -1;
    // The fields are given only once the whole line has matched.
    std::array<std::string_view, record_line_items_max()> fields;
    size_t field_count = 0;
    const auto matched = [&] {
        if (out) std::copy_n(fields.begin(), field_count, out);
        return 1;
    };
    const size_t zone = static_cast<size_t>(print_zone_width);
    size_t pos = 0, k = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const RecordItem& item = items[i];
        if (!item.field) {
            if (!label_at(line, pos, item.label)) return 0;
            pos += item.label.size();
            ++k;
            if (item.end == PrintEnd::NewLine) {
                if (i + 1 != items.size() || pos != line.size()) return 0;
                return matched();
            }
            if (item.end == PrintEnd::NextZone) {
                const size_t blanks = blanks_to_next_zone(static_cast<uint8_t>(pos));
                if (!blanks_at(line, pos, blanks)) return 0;
                pos += blanks;
            }
            continue;
        }
        if (item.end == PrintEnd::NewLine) {
            if (i + 1 != items.size()) return 0;
            fields[field_count++] = line.substr(pos);
            return matched();
        }
        if (i + 1 == items.size() || items[i + 1].field) return 0;
        // The next label stands where its colon says: at a zone's start after a blank.
        const size_t colon = shape.colon[i + 1];
        if (colons[k] < colon) return 0;
        const size_t at = colons[k] - colon;
        if (at <= pos || at % zone != 0 || line[at - 1] != ' ') return 0;
        fields[field_count++] = trim_blanks(line.substr(pos, at - pos));
        pos = at;
    }
    return 0;
}

// The readings of a clean line, by the colon rule where it applies, else by the search.
int count_clean(std::string_view line, std::string_view bytes, RecordLineLayout layout,
                const LineShape& shape, std::string_view* out, int limit) {
    if (const int readings = match_by_colons(line, bytes, layout, shape, out); readings >= 0)
        return std::min(readings, limit);
    return match_clean(line, layout, 0, 0, 0, out, limit);
}

// Whether the line that ends just before `line_end` ends with a separator.
inline bool line_ends_with_separator(std::string_view bytes, size_t line_end) {
    const size_t n = separator_bytes.size();
    // Most lines end otherwise: their last character before CR LF tells.
    return line_end + 1 >= n && bytes[line_end - 2] == '=' &&
           same_bytes(bytes.data() + line_end + 1 - n, separator_bytes.data(), n);
}

// Lines of a record, each ended by CR LF, none longer than max_record_line. The control codes
// of the bytes are found 64 at a time (platform/byte_bits.h), so that a line of printable
// characters ended by CR LF (a clean one, nearly all) is found by the bits alone.
class LineReader {
  public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
    // The next line without its CR LF; false when there is none whole.
    bool next(std::string_view& line, size_t& line_end) {
        const size_t room = std::min(bytes_.size() - pos_, max_record_line);
        const size_t limit = pos_ + room;
        const size_t control = next_control(pos_, limit);
        const char* const base = bytes_.data();
        const void* lf = nullptr;
        clean_ = control + 1 < limit && base[control] == '\r' && base[control + 1] == '\n';
        if (clean_) {
            lf = base + control + 1;
        } else if (control < limit) {
            lf = std::memchr(base + control, '\n', limit - control);
        }
        ran_out_ = !lf && room == bytes_.size() - pos_;
        if (!lf) return false;
        const size_t end = static_cast<const char*>(lf) - base;
        if (end == pos_ || bytes_[end - 1] != '\r') return false;
        line = bytes_.substr(pos_, end - 1 - pos_);
        line_end = end;
        pos_ = end + 1;
        ++number_;
        return true;
    }
    size_t position() const { return pos_; }
    size_t number() const { return number_; }
    // The last line holds only printable characters (every code from 32 up).
    bool clean() const { return clean_; }
    // The bytes ended before the line did.
    bool ran_out() const { return ran_out_ || pos_ == bytes_.size(); }

  private:
    // The first control code in [from, limit), else limit; from never goes back.
    size_t next_control(size_t from, size_t limit) {
        if (from >= block_ + 64) load(from);
        for (;;) {
            const uint64_t bits = bits_ >> (from - block_);
            if (bits != 0)
                return std::min(limit, from + static_cast<size_t>(__builtin_ctzll(bits)));
            if (block_ + 64 >= limit) return limit;
            load(block_ + 64);
            from = block_;
        }
    }
    // The control codes of the 64 bytes from `at` (those past the end are none).
    void load(size_t at) {
        block_ = at;
        const size_t left = bytes_.size() - at;
        if (left >= 64) {
            bits_ = bytes_below(bytes_.data() + at, 32);
            return;
        }
        char copy[64];
        std::memset(copy, ' ', sizeof copy);
        if (left > 0) std::memcpy(copy, bytes_.data() + at, left);
        bits_ = bytes_below(copy, 32);
    }

    bool ran_out_ = false;
    bool clean_ = false;
    std::string_view bytes_;
    size_t pos_ = 0;
    size_t number_ = 0;
    // The first load comes at once: block_ + 64 is then 0.
    size_t block_ = static_cast<size_t>(-64);
    uint64_t bits_ = 0;
};

// The fields of a line as a form's, for the callers that want one.
void give_fields(RecordLineLayout layout, const std::string_view* fields, MessageForm& out) {
    size_t f = 0;
    for (const RecordItem& item : layout) {
        if (item.field) (out.*item.field).assign(fields[f++]);
    }
}

}  // namespace

// The parser's access to the record it fills.
class RecordReading {
  public:
    static void start(LogRecord& r) {
        r.holds_ = false;
        r.formed_ = false;
        r.ambiguous_fields = false;
    }
    static std::string_view* fields(LogRecord& r) { return r.fields_.data(); }
    static std::array<std::string_view, 12>& text(LogRecord& r) { return r.text_; }
};

LogRecord::LogRecord(const MessageForm& form, size_t lines) : text_lines(lines) {
    hold(MessageForm(form));
}

LogRecord::LogRecord(const LogRecord& other)
    : text_lines(other.text_lines), ambiguous_fields(other.ambiguous_fields) {
    hold(MessageForm(other.form()));
}

LogRecord::LogRecord(LogRecord&& other) noexcept {
    *this = std::move(other);
}

LogRecord& LogRecord::operator=(const LogRecord& other) {
    if (this == &other) return *this;
    text_lines = other.text_lines;
    ambiguous_fields = other.ambiguous_fields;
    hold(MessageForm(other.form()));
    return *this;
}

LogRecord& LogRecord::operator=(LogRecord&& other) noexcept {
    if (this == &other) return *this;
    text_lines = other.text_lines;
    ambiguous_fields = other.ambiguous_fields;
    if (other.holds_) {
        hold(std::move(other.form_));
        other.holds_ = other.formed_ = false;
        other.fields_ = {};
        other.text_ = {};
        return *this;
    }
    holds_ = false;
    fields_ = other.fields_;
    text_ = other.text_;
    formed_ = other.formed_;
    if (formed_) form_ = std::move(other.form_);
    other.formed_ = false;
    return *this;
}

void LogRecord::hold(MessageForm&& form) {
    form_ = std::move(form);
    holds_ = formed_ = true;
    for (size_t k = 0; k < fields_.size(); ++k) fields_[k] = form_.*record_field_members[k];
    for (size_t k = 0; k < text_.size(); ++k) text_[k] = form_.text_lines[k];
}

const MessageForm& LogRecord::form() const {
    if (formed_) return form_;
    for (size_t k = 0; k < fields_.size(); ++k) (form_.*record_field_members[k]).assign(fields_[k]);
    for (size_t k = 0; k < text_.size(); ++k) form_.text_lines[k].assign(text_[k]);
    formed_ = true;
    return form_;
}

void LogRecord::rebase(const char* from, const char* to) {
    if (holds_) return;
    // As numbers: the old place may no longer hold the bytes.
    const auto moved = [&](std::string_view& v) {
        if (v.empty()) {
            v = {};
            return;
        }
        const auto at = reinterpret_cast<uintptr_t>(v.data()) - reinterpret_cast<uintptr_t>(from);
        v = std::string_view(to + at, v.size());
    };
    for (std::string_view& v : fields_) moved(v);
    for (std::string_view& v : text_) moved(v);
}

int count_readings_by_columns(std::string_view line, RecordLineLayout layout, MessageForm* out,
                              int limit) {
    std::array<std::string_view, record_line_items_max()> fields;
    const int readings =
        match_items(line, layout, 0, 0, 0, 0, out ? fields.data() : nullptr, limit);
    if (out && readings > 0) give_fields(layout, fields.data(), *out);
    return readings;
}

int count_readings(std::string_view line, RecordLineLayout layout, MessageForm* out, int limit) {
    if (line.size() >= 256) return count_readings_by_columns(line, layout, out, limit);
    std::array<std::string_view, record_line_items_max()> fields;
    const int readings =
        count_clean(line, line, layout, shape_of(layout), out ? fields.data() : nullptr, limit);
    if (out && readings > 0) give_fields(layout, fields.data(), *out);
    return readings;
}

std::string_view separator_line() {
    return separator_bytes;
}

bool ends_with_separator(std::string_view bytes, size_t line_end) {
    return line_ends_with_separator(bytes, line_end);
}

size_t parse_record(std::string_view bytes, LogRecord& out, ParseFailure& failure,
                    SeparatorLines& separators) {
    LineReader reader(bytes);
    std::string_view line;
    size_t line_end = 0;
    separators.count = 0;
    RecordReading::start(out);
    std::string_view* const fields = RecordReading::fields(out);
    std::array<std::string_view, 12>& text = RecordReading::text(out);
    const auto fail = [&](const char* why) {
        failure.line = reader.number() + 1;
        failure.cut_short = reader.ran_out();
        failure.why = failure.cut_short ? "the record is cut short" : why;
        return size_t{0};
    };
    const auto next_line = [&]() {
        if (!reader.next(line, line_end)) return false;
        // Lines 1 and 4 are the record's own separators; a record never starts at line 4, as
        // "ADDRESS HEADER" follows it.
        if (reader.number() != 1 && reader.number() != 4 &&
            line_ends_with_separator(bytes, line_end)) {
            if (separators.count < separators.offsets.size())
                separators.offsets[separators.count] = line_end + 1 - separator_bytes.size();
            ++separators.count;
        }
        return true;
    };
    const auto match_line = [&](RecordLineLayout layout, const LineShape& shape, size_t slot) {
        const int readings = reader.clean() && line.size() < 256
                                 ? count_clean(line, bytes, layout, shape, fields + slot, 2)
                                 : match_items(line, layout, 0, 0, 0, 0, fields + slot, 2);
        if (readings > 1) out.ambiguous_fields = true;
        return readings > 0;
    };

    for (size_t k = 0; k < head_shapes.size(); ++k) {
        if (!next_line()) return fail("a line is not ended by CR LF or is too long");
        if (!match_line(record_head_layout()[k], head_shapes[k], head_first_slots[k]))
            return fail("the line does not match the record's layout");
    }
    out.text_lines = 0;
    while (out.text_lines < text.size()) {
        if (!next_line()) return fail("a text line is not ended by CR LF or is too long");
        text[out.text_lines++] = line;
        if (line == record_end_word) break;
    }
    for (size_t k = out.text_lines; k < text.size(); ++k) text[k] = {};
    if (out.text_lines < text.size()) {
        if (!next_line() || !line.empty()) return fail("the empty line after the text is missing");
    }
    if (!next_line() || !match_line(record_tail_layout(), tail_shape, head_first_slots.back()))
        return fail("the BREAK TEXT line is missing or damaged");
    return reader.position();
}

size_t message_text_lines(const LogRecord& record) {
    const size_t n = record.text_lines;
    return n > 0 && record.text_line(n - 1) == record_end_word ? n - 1 : n;
}

}  // namespace novex
