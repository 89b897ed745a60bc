// The record reader: lines split at CR LF, each head line matched against its layout with every
// reading the zone rule allows, the text section counted exactly as the editor writes it.
#include "record/record_parser.h"

#include <algorithm>
#include <array>
#include <bit>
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

// The field's trailing blanks dropped, eight bytes looked at at once.
[[gnu::always_inline]] inline std::string_view trim_blanks(std::string_view s) {
    size_t n = s.size();
    while (n >= 8) {
        const uint64_t others = load64(s.data() + n - 8) ^ eight_blanks;
        if (others != 0) {
            // The last byte that is no blank, by where the word holds the bytes that come last.
            const size_t last = std::endian::native == std::endian::little
                                    ? static_cast<size_t>(63 - __builtin_clzll(others)) / 8
                                    : 7 - static_cast<size_t>(__builtin_ctzll(others)) / 8;
            return std::string_view(s.data(), n - 8 + last + 1);
        }
        n -= 8;
    }
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string_view(s.data(), n);
}

// The field from `pos` up to zone padding that ends at `at` (a blank before it), its trailing
// blanks dropped, as trim_blanks drops them: the 16 bytes before `at` looked at at once. Reads
// 16 bytes before `at`, also before the line where it starts at most 16 bytes before that.
[[gnu::always_inline]] inline std::string_view trim_padded(std::string_view line, size_t pos,
                                                           size_t at) {
    const ptrdiff_t window = static_cast<ptrdiff_t>(at) - 16;
    byte_bits_detail::Bytes v;
    std::memcpy(&v, line.data() + window, sizeof v);
    const uint32_t others =
        ~marked_bytes(reinterpret_cast<byte_bits_detail::Bytes>(v == ' ')) & 0xFFFF;
    if (others == 0) {
        if (window <= static_cast<ptrdiff_t>(pos)) return std::string_view(line.data() + pos, 0);
        return trim_blanks(line.substr(pos, at - pos));
    }
    // A character before the field (its label's, or one before the line) ends no field.
    const auto end = static_cast<size_t>(window + 32 - __builtin_clz(others));
    return std::string_view(line.data() + pos, end > pos ? end - pos : 0);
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

// The same for `N` known when the program is built, compared 32 bytes at a time (the compiler's
// vector extensions: one instruction where the processor has AVX2 and the code is made for it,
// else two) with no branch but the last.
template <size_t N>
inline bool same_bytes_n(const char* a, const char* b) {
    if constexpr (N >= 16) {
        using Half = unsigned char __attribute__((vector_size(16)));
        using Whole = unsigned char __attribute__((vector_size(32)));
        using Bytes = std::conditional_t<N >= 32, Whole, Half>;
        constexpr size_t width = sizeof(Bytes);
        Bytes x, y, differ;
        std::memcpy(&x, a + N - width, width);
        std::memcpy(&y, b + N - width, width);
        differ = x ^ y;
        [&]<size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
            ((std::memcpy(&x, a + K * width, width), std::memcpy(&y, b + K * width, width),
              differ |= x ^ y),
             ...);
        }
        (std::make_index_sequence<(N - 1) / width>{});
        Half halves[width / 16];
        std::memcpy(halves, &differ, sizeof halves);
        Half folded = halves[0];
        if constexpr (width == 32) folded |= halves[1];
        uint64_t words[2];
        std::memcpy(words, &folded, sizeof words);
        return (words[0] | words[1]) == 0;
    } else {
        return same_bytes(a, b, N);
    }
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
[[gnu::always_inline]] inline size_t line_colons(std::string_view line, std::string_view bytes,
                                                 size_t* colons, size_t most) {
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
        const size_t limit = pos_ + std::min(bytes_.size() - pos_, max_record_line);
        if (bits_ == 0 && !refill(limit)) return next_unclean(limit, limit, line, line_end);
        const size_t control = block_ + static_cast<size_t>(__builtin_ctzll(bits_));
        const char* const base = bytes_.data();
        if (control + 1 < limit && base[control] == '\r' && base[control + 1] == '\n') {
            clean_ = true;
            ran_out_ = false;
            line = std::string_view(base + pos_, control - pos_);
            line_end = control + 1;
            pos_ = control + 2;
            const size_t past = pos_ - block_;
            bits_ = past < 64 ? bits_ & (~uint64_t{0} << past) : 0;
            ++number_;
            return true;
        }
        return next_unclean(std::min(control, limit), limit, line, line_end);
    }
    size_t position() const { return pos_; }
    size_t number() const { return number_; }
    // The last line holds only printable characters (every code from 32 up).
    bool clean() const { return clean_; }
    // The bytes ended before the line did.
    bool ran_out() const { return ran_out_ || pos_ == bytes_.size(); }

  private:
    // A line with a control code before its end, or none whole: the LF looked for past it.
    __attribute__((noinline)) bool next_unclean(size_t control, size_t limit,
                                                std::string_view& line, size_t& line_end) {
        clean_ = false;
        const void* lf = nullptr;
        if (control < limit) lf = std::memchr(bytes_.data() + control, '\n', limit - control);
        ran_out_ = !lf && limit == bytes_.size();
        if (!lf) return false;
        const size_t end = static_cast<const char*>(lf) - bytes_.data();
        if (end == pos_ || bytes_[end - 1] != '\r') return false;
        line = bytes_.substr(pos_, end - 1 - pos_);
        line_end = end;
        pos_ = end + 1;
        ++number_;
        // The next line's control codes are found from its start.
        block_ = pos_ - 64;
        bits_ = 0;
        return true;
    }
    // The control codes of the blocks after the one read, up to the first block that has one
    // from pos_ on (true), or to `limit` (false).
    __attribute__((noinline)) bool refill(size_t limit) {
        for (;;) {
            const size_t at = block_ + 64;
            if (at >= limit) return false;
            block_ = at;
            const size_t left = bytes_.size() - at;
            if (left >= 64) {
                bits_ = bytes_below(bytes_.data() + at, 32);
            } else {
                char copy[64];
                std::memset(copy, ' ', sizeof copy);
                std::memcpy(copy, bytes_.data() + at, left);
                bits_ = bytes_below(copy, 32);
            }
            // Only the LF of a line that ended on the block's edge lies before pos_.
            if (pos_ > at) bits_ &= ~uint64_t{0} << (pos_ - at);
            if (bits_ != 0) return true;
        }
    }

    bool ran_out_ = false;
    bool clean_ = false;
    std::string_view bytes_;
    size_t pos_ = 0;
    size_t number_ = 0;
    // The block of 64 bytes whose control codes from pos_ on are bits_; the first is at 0.
    size_t block_ = static_cast<size_t>(-64);
    uint64_t bits_ = 0;
};

// The record's lines by their number from 0: the sixteen head lines, then the closing line.
constexpr size_t closing_line = record_head_layout().size();
constexpr RecordLineLayout line_layout(size_t k) {
    return k < closing_line ? record_head_layout()[k] : record_tail_layout();
}

// A line whose every field ends the line, so that all its labels stand at places known from
// the layout alone (labels are printable: each character one column, from column 0): it reads
// one way or none, and control codes or the line's length change nothing.
constexpr bool fixed_line(RecordLineLayout items) {
    for (const RecordItem& item : items) {
        if (item.field && item.end != PrintEnd::NewLine) return false;
    }
    return true;
}

// The bytes before a fixed line's field (or the whole line without one): labels and padding.
constexpr size_t fixed_prefix_size(RecordLineLayout items) {
    size_t pos = 0;
    for (const RecordItem& item : items) {
        if (item.field) break;
        pos += item.label.size();
        if (item.end == PrintEnd::NextZone) pos += blanks_to_next_zone(static_cast<unsigned>(pos));
    }
    return pos;
}

template <size_t K>
constexpr auto fixed_prefix = [] {
    constexpr RecordLineLayout items = line_layout(K);
    std::array<char, fixed_prefix_size(items)> out{};
    size_t pos = 0;
    for (const RecordItem& item : items) {
        if (item.field) break;
        for (char c : item.label) out[pos++] = c;
        if (item.end == PrintEnd::NextZone) {
            for (size_t n = blanks_to_next_zone(static_cast<unsigned>(pos)); n > 0; --n)
                out[pos++] = ' ';
        }
    }
    return out;
}();

// Fixed lines are short: their padding counts columns from 0 without wrapping.
static_assert([] {
    for (size_t k = 0; k <= closing_line; ++k) {
        if (fixed_line(line_layout(k)) && fixed_prefix_size(line_layout(k)) >= 256) return false;
    }
    return true;
}());

// The reading of fixed line K: 1 or 0.
template <size_t K>
inline int read_fixed(std::string_view line, std::string_view* out) {
    constexpr auto& prefix = fixed_prefix<K>;
    constexpr size_t n = prefix.size();
    if constexpr (!line_layout(K).back().name.empty()) {
        if (line.size() < n || !same_bytes_n<n>(line.data(), prefix.data())) return 0;
        out[0] = std::string_view(line.data() + n, line.size() - n);
        return 1;
    } else {
        return line.size() == n && same_bytes_n<n>(line.data(), prefix.data()) ? 1 : 0;
    }
}

// Where a zone starts, by column: a table, where the remainder would take a division.
constexpr auto zone_starts = [] {
    std::array<bool, 256> out{};
    for (size_t k = 0; k < out.size(); k += static_cast<size_t>(print_zone_width)) out[k] = true;
    return out;
}();

// Label I of line K with the blank before it: what stands from the byte before a zone's start
// where the label follows a field padded to it.
template <size_t K, size_t I>
constexpr auto blank_and_label = [] {
    constexpr std::string_view label = line_layout(K)[I].label;
    std::array<char, label.size() + 1> out{};
    out[0] = ' ';
    for (size_t k = 0; k < label.size(); ++k) out[k + 1] = label[k];
    return out;
}();

// Item I of line K of fewer than 256 bytes by the colon rule (match_by_colons, with the layout
// known): false where the line does not read; `pos` the byte reached, `k` the labels passed, `f`
// the fields given. `colon(k)` is where colon k of the line stands: colons are asked for in turn.
// `in_record`: the line lies within a record, past its first line (trim_padded may read before it).
template <size_t K, size_t I, bool in_record, class Colon>
[[gnu::always_inline]] inline bool colon_item(std::string_view line, Colon&& colon, size_t& pos,
                                              size_t& k, std::string_view* out) {
    constexpr RecordLineLayout items = line_layout(K);
    constexpr RecordItem item = items[I];
    // A label has no name (record_line_readable).
    if constexpr (item.name.empty()) {
        constexpr size_t n = item.label.size();
        // A label after a field that ends in a zone is compared with the blank before it.
        constexpr bool compared = I > 0 && items[I - 1].end == PrintEnd::NextZone;
        if constexpr (!compared) {
            if (line.size() - pos < n || !same_bytes_n<n>(line.data() + pos, item.label.data()))
                return false;
        }
        pos += item.label.size();
        ++k;
        if constexpr (item.end == PrintEnd::NewLine) return pos == line.size();
        if constexpr (item.end == PrintEnd::NextZone) {
            const size_t blanks = blanks_to_next_zone(static_cast<uint8_t>(pos));
            if (!blanks_at(line, pos, blanks)) return false;
            pos += blanks;
        }
        return true;
    } else if constexpr (item.end == PrintEnd::NewLine) {
        out[I / 2] = std::string_view(line.data() + pos, line.size() - pos);
        return true;
    } else {
        // The next label stands where its colon says: at a zone's start after a blank.
        constexpr size_t offset = shape_of(items).colon[I + 1];
        constexpr auto& blank_label = blank_and_label<K, I + 1>;
        const size_t at = colon(k) - offset;
        if (at >= line.size() || at <= pos || !zone_starts[at] ||
            line.size() + 1 - at < blank_label.size() ||
            !same_bytes_n<blank_label.size()>(line.data() + at - 1, blank_label.data()))
            return false;
        if constexpr (in_record)
            out[I / 2] = trim_padded(line, pos, at);
        else
            out[I / 2] = trim_blanks(std::string_view(line.data() + pos, at - pos));
        pos = at;
        return true;
    }
}

// The layouts the colon rule reads with the layout known: labels and fields alternate from a
// label, so that item I's field is the line's field I / 2.
constexpr bool alternating(RecordLineLayout items) {
    for (size_t i = 0; i < items.size(); ++i) {
        if ((items[i].field != nullptr) != (i % 2 == 1)) return false;
    }
    return true;
}

template <size_t K, size_t... I>
inline int read_by_colons(std::string_view line, std::string_view bytes, std::string_view* out,
                          std::index_sequence<I...>) {
    constexpr LineShape shape = shape_of(line_layout(K));
    std::array<size_t, record_line_items_max()> colons;
    if (line_colons(line, bytes, colons.data(), shape.labels) != shape.labels) return -1;
    size_t pos = 0, k = 0;
    const auto colon = [&](size_t n) { return colons[n]; };
    // Every item read in turn; the line's fields are given as they are read, and a line that
    // does not read is no record, so that fields given before it stopped do not count.
    return (colon_item<K, I, false>(line, colon, pos, k, out) && ...) ? 1 : 0;
}

// The readings of line K (up to `limit`), its fields to `out` (the line's fields in order):
// fixed lines at their places, the others by the colon rule where it applies, else by the
// search; `clean`: the line holds no control code. `bytes` holds the line and may be read past
// it.
template <size_t K>
int read_line(std::string_view line, bool clean, std::string_view bytes, std::string_view* out,
              int limit) {
    constexpr RecordLineLayout items = line_layout(K);
    if constexpr (fixed_line(items)) {
        return read_fixed<K>(line, out);
    } else {
        if (!clean || line.size() >= 256) return match_items(line, items, 0, 0, 0, 0, out, limit);
        if constexpr (shape_of(items).colons_only_in_labels && alternating(items)) {
            const int readings =
                read_by_colons<K>(line, bytes, out, std::make_index_sequence<items.size()>{});
            if (readings >= 0) return std::min(readings, limit);
        }
        return match_clean(line, items, 0, 0, 0, out, limit);
    }
}

// read_line for each line of the record, by its number.
using LineRead = int (*)(std::string_view, bool, std::string_view, std::string_view*, int);
constexpr auto line_reads = []<size_t... K>(std::index_sequence<K...>) {
    return std::array<LineRead, sizeof...(K)>{&read_line<K>...};
}
(std::make_index_sequence<closing_line + 1>{});

bool no_control(std::string_view line) {
    return std::none_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 32; });
}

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
    // Returns how many text lines may not be empty: those the record held before.
    static size_t start(LogRecord& r) {
        const size_t held = r.holds_ ? r.text_.size() : r.text_lines;
        r.holds_ = false;
        r.formed_ = false;
        r.ambiguous_fields = false;
        return held;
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
    std::array<std::string_view, record_line_items_max()> fields;
    int readings = 0;
    // A line of the record is read as the record reader reads it.
    size_t k = 0;
    while (k <= closing_line && line_layout(k).data() != layout.data()) ++k;
    if (k <= closing_line) {
        readings = line_reads[k](line, no_control(line), line, fields.data(), limit);
    } else if (line.size() >= 256) {
        return count_readings_by_columns(line, layout, out, limit);
    } else {
        readings = count_clean(line, line, layout, shape_of(layout), fields.data(), limit);
    }
    if (out && readings > 0) give_fields(layout, fields.data(), *out);
    return readings;
}

std::string_view separator_line() {
    return separator_bytes;
}

bool starts_with_separator(std::string_view bytes) {
    return bytes.size() >= separator_line_size &&
           same_bytes_n<separator_line_size>(bytes.data(), separator_bytes.data());
}

bool ends_with_separator(std::string_view bytes, size_t line_end) {
    return line_ends_with_separator(bytes, line_end);
}

namespace {

// Lines 0 and 3 are the record's own separators; a record never starts at line 3, as
// "ADDRESS HEADER" follows it. Every other line that ends with a separator is noted.
constexpr bool own_separator(size_t line) {
    return line == 0 || line == 3;
}

// Whether head line K holds labels only: its bytes are known whole.
constexpr bool constant_line(size_t k) {
    for (const RecordItem& item : line_layout(k)) {
        if (item.field) return false;
    }
    return true;
}

// Where the run of constant lines from head line K on ends.
constexpr size_t constant_run_end(size_t k) {
    while (k < closing_line && constant_line(k)) ++k;
    return k;
}

// The bytes of head lines A up to B, each ended by CR LF: one comparison reads them all.
template <size_t A, size_t B>
constexpr auto constant_run = [] {
    constexpr size_t size = [] {
        size_t n = 0;
        for (size_t k = A; k < B; ++k) n += fixed_prefix_size(line_layout(k)) + 2;
        return n;
    }();
    std::array<char, size> out{};
    size_t pos = 0;
    [&]<size_t... K>(std::index_sequence<K...>) {
        const auto append = [&](const auto& line) {
            for (char c : line) out[pos++] = c;
            out[pos++] = '\r';
            out[pos++] = '\n';
        };
        (append(fixed_prefix<A + K>), ...);
    }
    (std::make_index_sequence<B - A>{});
    return out;
}();

// The record starts with a run of constant lines: it is compared before any line is looked for.
static_assert(constant_line(0));
constexpr size_t first_run_end = constant_run_end(0);
constexpr auto& first_run = constant_run<0, first_run_end>;

// The LFs of the 64 bytes of `bytes` from `at` on, where they reach its end: those past it none.
__attribute__((noinline)) uint64_t lf_bits_near_end(std::string_view bytes, size_t at) {
    char copy[64];
    std::memset(copy, ' ', sizeof copy);
    std::memcpy(copy, bytes.data() + at, bytes.size() - at);
    return bytes_equal(copy, '\n');
}

// A record's lines one after another, found by the LFs of 64 bytes at a time. A line ends at its
// LF, which must follow a CR; what stands before the CR is the line's, control codes included,
// as the line reader takes it. `Bytes` is NarrowBytes or WideBytes (byte_bits.h).
template <class Bytes>
class LineWalk {
  public:
    explicit LineWalk(std::string_view bytes)
        : base_(bytes.data()), size_(bytes.size()), whole_(size_ >= 64 ? size_ - 63 : 0) {}
    // The walk taken on from byte `at`, where a line starts (above 1, at most the bytes' size).
    [[gnu::always_inline]] void from(size_t at) {
        last_ = at - 1;
        block_ = at & ~size_t{63};
        bits_ = block_ < size_ ? lf_bits() & (~uint64_t{0} << (at - block_)) : 0;
    }
    // The next line, ended by CR LF: false where it is not within the bytes, or may be longer
    // than the line reader takes (which then judges it).
    [[gnu::always_inline]] bool next() {
        while (bits_ == 0) {
            block_ += 64;
            if (block_ >= size_) return false;
            bits_ = lf_bits();
            // Only a block with no LF can make a line long: every LF found afterwards lies
            // within max_record_line - 2 bytes of the line's start.
            if (bits_ == 0 && block_ + 128 > last_ + max_record_line) return false;
        }
        start_ = last_ + 1;
        last_ = block_ + static_cast<unsigned>(__builtin_ctzll(bits_));
        bits_ &= bits_ - 1;
        return base_[last_ - 1] == '\r';
    }
    // The line found last, without its CR LF, and the offset of its LF.
    [[gnu::always_inline]] std::string_view line() const {
        return {base_ + start_, last_ - 1 - start_};
    }
    [[gnu::always_inline]] size_t lf() const { return last_; }
    // Where the line after it starts.
    [[gnu::always_inline]] size_t next_start() const { return last_ + 1; }
    // The bytes from `at` on (at most the bytes' size).
    [[gnu::always_inline]] size_t left(size_t at) const { return size_ - at; }

  private:
    [[gnu::always_inline]] uint64_t lf_bits() const {
        if (block_ < whole_) return Bytes::equal(base_ + block_, '\n');
        return lf_bits_near_end(std::string_view(base_, size_), block_);
    }

    const char* base_;
    size_t size_, whole_;  // the bytes, and where the last whole block of 64 starts
    size_t block_ = 0, start_ = 0, last_ = 0;
    uint64_t bits_ = 0;
};

// read_line made a call of its own, for the lines the fast readings leave to it.
template <size_t K>
__attribute__((noinline)) int read_line_apart(std::string_view line, bool clean,
                                              std::string_view bytes, std::string_view* out) {
    return read_line<K>(line, clean, bytes, out, 2);
}

// The readings of head line K that holds a field ended in a zone (up to two), as read_line gives
// them: a line of at most 128 bytes, with 128 bytes readable from its start, has its colons and
// control codes found by two blocks' bits, and the colon rule reads it where it applies.
template <class Bytes, size_t K>
[[gnu::always_inline]] inline int read_zoned(std::string_view line, std::string_view bytes,
                                             std::string_view* out) {
    constexpr RecordLineLayout items = line_layout(K);
    constexpr LineShape shape = shape_of(items);
    const size_t n = line.size();
    const char* const p = line.data();
    if (n > 128 || static_cast<size_t>(bytes.data() + bytes.size() - p) < 128)
        return read_line_apart<K>(line, no_control(line), bytes, out);
    const auto kept = [n](size_t from) {
        return n - from >= 64 ? ~uint64_t{0} : (uint64_t{1} << (n - from)) - 1;
    };
    uint64_t low = Bytes::equal(p, ':') & kept(0), high = 0;
    uint64_t controls = Bytes::below(p, 32) & kept(0);
    if (n > 64) {
        high = Bytes::equal(p + 64, ':') & kept(64);
        controls |= Bytes::below(p + 64, 32) & kept(64);
    }
    if (controls != 0) return read_line_apart<K>(line, false, bytes, out);
    if constexpr (shape.colons_only_in_labels && alternating(items)) {
        if (std::popcount(low) + std::popcount(high) == shape.labels) {
            // The first label's colon is passed with it; each field's end is the next one's.
            low &= low - 1;
            const auto colon = [&](size_t) __attribute__((always_inline)) {
                if (low == 0) {
                    const size_t at = 64 + static_cast<unsigned>(__builtin_ctzll(high));
                    high &= high - 1;
                    return at;
                }
                const size_t at = static_cast<unsigned>(__builtin_ctzll(low));
                low &= low - 1;
                return at;
            };
            size_t pos = 0, k = 0;
            return [&]<size_t... I>(std::index_sequence<I...>) {
                return (colon_item<K, I, true>(line, colon, pos, k, out) && ...) ? 1 : 0;
            }
            (std::make_index_sequence<items.size()>{});
        }
    }
    return match_clean(line, items, 0, 0, 0, out, 2);
}

// The constant lines ending with a separator are the record's own: no other is noted.
static_assert([] {
    for (size_t k = 0; k < closing_line; ++k) {
        if (constant_line(k) && !own_separator(k) && fixed_prefix_size(line_layout(k)) > 0 &&
            line_layout(k).back().label.ends_with('='))
            return false;
    }
    return true;
}());

// What the record reader keeps of the lines walked: separators found, fields read.
struct WalkOut {
    std::string_view* fields;
    SeparatorLines& separators;
    bool ambiguous = false;

    // The line that ends at `lf` noted where it ends with a separator.
    [[gnu::always_inline]] void line_ended(std::string_view bytes, size_t lf) {
        // Most lines end otherwise: the character before the CR tells.
        if (bytes[lf - 2] != '=' || !line_ends_with_separator(bytes, lf)) return;
        if (separators.count < separators.offsets.size())
            separators.offsets[separators.count] = lf + 1 - separator_bytes.size();
        ++separators.count;
    }
};

// The lines of the head from K on walked and read by the layout, each line's fields to `out`: a
// run of constant lines compared whole and stepped over, every other line found and read. False
// where one does not read. `walk` stands after line K - 1.
template <class Bytes, size_t K>
[[gnu::always_inline]] inline bool read_head(std::string_view bytes, LineWalk<Bytes>& walk,
                                             WalkOut& out) {
    if constexpr (K == closing_line) {
        return true;
    } else if constexpr (constant_line(K)) {
        constexpr size_t end = constant_run_end(K);
        constexpr auto& run = constant_run<K, end>;
        const size_t start = walk.next_start();
        if (walk.left(start) < run.size() ||
            !same_bytes_n<run.size()>(bytes.data() + start, run.data()))
            return false;
        walk.from(start + run.size());
        return read_head<Bytes, end>(bytes, walk, out);
    } else {
        if (!walk.next()) return false;
        if constexpr (!own_separator(K)) out.line_ended(bytes, walk.lf());
        const std::string_view line = walk.line();
        std::string_view* const fields = out.fields + head_first_slots[K];
        int readings;
        if constexpr (fixed_line(line_layout(K))) {
            readings = read_fixed<K>(line, fields);
        } else {
            readings = read_zoned<Bytes, K>(line, bytes, fields);
        }
        out.ambiguous = out.ambiguous || readings > 1;
        return readings > 0 && read_head<Bytes, K + 1>(bytes, walk, out);
    }
}

// The record at the start of `bytes` read in one pass over its lines by the layout, as the line
// reader's walk reads it; 0 where it is not read so (the walk then reads it, and says why it is
// none where it is none). Nearly every record is.
template <class Bytes>
[[gnu::always_inline]] inline size_t read_whole(std::string_view bytes, LogRecord& out,
                                                std::string_view* fields,
                                                std::array<std::string_view, 12>& text, size_t held,
                                                SeparatorLines& separators) {
    constexpr size_t first = first_run.size();
    if (bytes.size() <= first || !same_bytes_n<first>(bytes.data(), first_run.data())) return 0;
    LineWalk<Bytes> walk(bytes);
    walk.from(first);
    WalkOut kept{fields, separators};
    if (!read_head<Bytes, first_run_end>(bytes, walk, kept)) return 0;
    // The text runs up to END or twelve lines.
    size_t t = 0;
    while (t < text.size()) {
        if (!walk.next()) return 0;
        kept.line_ended(bytes, walk.lf());
        const std::string_view line = walk.line();
        text[t++] = line;
        if (line.size() == 3 && load32(line.data()) == load32("END\r")) break;
    }
    // The lines past the text are empty already, but for those the record held before.
    for (size_t k = t; k < std::min(held, text.size()); ++k) text[k] = {};
    // The log's empty line after a text that ended early, then the closing line.
    if (t < text.size()) {
        if (!walk.next() || !walk.line().empty()) return 0;
    }
    if (!walk.next()) return 0;
    kept.line_ended(bytes, walk.lf());
    if (read_fixed<closing_line>(walk.line(), fields + head_first_slots[closing_line]) == 0)
        return 0;
    out.text_lines = t;
    out.ambiguous_fields = kept.ambiguous;
    return walk.next_start();
}

// read_whole made for this processor: the wide one only where it runs.
__attribute__((noinline)) size_t read_whole_narrow(std::string_view bytes, LogRecord& out,
                                                   std::string_view* fields,
                                                   std::array<std::string_view, 12>& text,
                                                   size_t held, SeparatorLines& separators) {
    return read_whole<NarrowBytes>(bytes, out, fields, text, held, separators);
}
__attribute__((noinline, flatten)) NOVEX_WIDE_BYTES size_t
read_whole_wide(std::string_view bytes, LogRecord& out, std::string_view* fields,
                std::array<std::string_view, 12>& text, size_t held, SeparatorLines& separators) {
    return read_whole<WideBytes>(bytes, out, fields, text, held, separators);
}
const bool wide = wide_bytes_work();

// One record read from the start of `bytes`, line after line.
class RecordWalk {
  public:
    // `by_columns`: every head line read by the column rule alone.
    RecordWalk(std::string_view bytes, LogRecord& out, SeparatorLines& separators, bool by_columns)
        : bytes_(bytes),
          reader_(bytes),
          out_(out),
          separators_(separators),
          by_columns_(by_columns) {}

    // The record's length, or 0 with `failure` filled.
    size_t read(ParseFailure& failure, std::string_view* fields,
                std::array<std::string_view, 12>& text) {
        const char* why = head(fields, std::make_index_sequence<closing_line>{});
        if (why) return fail(failure, why);
        out_.text_lines = 0;
        while (out_.text_lines < text.size()) {
            if (!next_line())
                return fail(failure, "a text line is not ended by CR LF or is too long");
            text[out_.text_lines++] = line_;
            if (line_ == record_end_word) break;
        }
        for (size_t k = out_.text_lines; k < text.size(); ++k) text[k] = {};
        if (out_.text_lines < text.size()) {
            if (!next_line() || !line_.empty())
                return fail(failure, "the empty line after the text is missing");
        }
        if (!next_line() || !matches<closing_line>(fields))
            return fail(failure, "the BREAK TEXT line is missing or damaged");
        return reader_.position();
    }

  private:
    size_t fail(ParseFailure& failure, const char* why) const {
        failure.line = reader_.number() + 1;
        failure.cut_short = reader_.ran_out();
        failure.why = failure.cut_short ? "the record is cut short" : why;
        return 0;
    }
    bool next_line() {
        size_t line_end = 0;
        if (!reader_.next(line_, line_end)) return false;
        if (!own_separator(reader_.number() - 1) && line_ends_with_separator(bytes_, line_end)) {
            if (separators_.count < separators_.offsets.size())
                separators_.offsets[separators_.count] = line_end + 1 - separator_bytes.size();
            ++separators_.count;
        }
        return true;
    }
    template <size_t K>
    bool matches(std::string_view* fields) {
        std::string_view* const out = fields + head_first_slots[K];
        const int readings = by_columns_ ? match_items(line_, line_layout(K), 0, 0, 0, 0, out, 2)
                                         : read_line<K>(line_, reader_.clean(), bytes_, out, 2);
        if (readings > 1) out_.ambiguous_fields = true;
        return readings > 0;
    }
    template <size_t K>
    const char* head_line(std::string_view* fields) {
        if (!next_line()) return "a line is not ended by CR LF or is too long";
        if (!matches<K>(fields)) return "the line does not match the record's layout";
        return nullptr;
    }
    template <size_t... K>
    const char* head(std::string_view* fields, std::index_sequence<K...>) {
        const char* why = nullptr;
        [[maybe_unused]] const bool read = (((why = head_line<K>(fields)) == nullptr) && ...);
        return why;
    }

    std::string_view bytes_;
    LineReader reader_;
    LogRecord& out_;
    SeparatorLines& separators_;
    bool by_columns_;
    std::string_view line_;
};

// Any record but one of clean lines that read one way: read by the line reader.
__attribute__((noinline)) size_t read_line_by_line(std::string_view bytes, LogRecord& out,
                                                   ParseFailure& failure,
                                                   SeparatorLines& separators,
                                                   bool by_columns = false) {
    separators.count = 0;
    RecordReading::start(out);
    // Every text line empty until read: so they stay past the text however the reading ends.
    std::array<std::string_view, 12>& text = RecordReading::text(out);
    text.fill({});
    out.text_lines = 0;
    RecordWalk walk(bytes, out, separators, by_columns);
    return walk.read(failure, RecordReading::fields(out), text);
}

// The record read whole by `read` where it reads so, else line by line.
size_t parse_by(decltype(read_whole_narrow)* read, std::string_view bytes, LogRecord& out,
                ParseFailure& failure, SeparatorLines& separators) {
    separators.count = 0;
    const size_t held = RecordReading::start(out);
    const size_t length =
        read(bytes, out, RecordReading::fields(out), RecordReading::text(out), held, separators);
    if (length > 0) return length;
    return read_line_by_line(bytes, out, failure, separators);
}

}  // namespace

size_t parse_record(std::string_view bytes, LogRecord& out, ParseFailure& failure,
                    SeparatorLines& separators) {
    return parse_by(wide ? read_whole_wide : read_whole_narrow, bytes, out, failure, separators);
}

size_t parse_record_narrow(std::string_view bytes, LogRecord& out, ParseFailure& failure,
                           SeparatorLines& separators) {
    return parse_by(read_whole_narrow, bytes, out, failure, separators);
}

size_t parse_record_by_columns(std::string_view bytes, LogRecord& out, ParseFailure& failure,
                               SeparatorLines& separators) {
    return read_line_by_line(bytes, out, failure, separators, true);
}

size_t message_text_lines(const LogRecord& record) {
    const size_t n = record.text_lines;
    return n > 0 && record.text_line(n - 1) == record_end_word ? n - 1 : n;
}

}  // namespace novex
