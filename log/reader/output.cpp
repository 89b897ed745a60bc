// Output conversion a run at a time: one look finds the next byte that needs more than a copy,
// a table of the code page gives what it becomes; one write per 64 KiB collected.
#include "log/reader/output.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <vector>

#include "log/reader/log_error.h"
#include "platform/byte_bits.h"
#include "platform/cp437.h"
#include "platform/text_encoding.h"
#include "platform/write_fully.h"

namespace novex {

namespace {

using Glyph = std::array<char, 8>;

// Copies `n` bytes to `to` and returns their end: a short run by whole words, not a call, the
// short counts that most fields have looked at first.
[[gnu::always_inline]] inline char* copy_bytes(char* to, const char* from, size_t n) {
    if (n < 8) {
        if (n >= 4) {
            uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    } else if (n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n <= 32) {
        char head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + n - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + n - 16, tail, 16);
    } else {
        std::memcpy(to, from, n);
    }
    return to + n;
}

// The bytes that need more than a copy, by writer: for a text, every character outside printable
// ASCII; for JSON also the quote and the backslash; inside a quoted CSV field also the quote; and
// for the question whether a CSV field needs quotes or conversion at all, also the comma.
enum class Work : uint8_t { Text, Json, QuotedCsv, Csv };

template <Work W>
constexpr bool needs_work(uint8_t c) {
    if (c < 32 || c > 126) return true;
    if constexpr (W == Work::Json) return c == '"' || c == '\\';
    if constexpr (W == Work::QuotedCsv) return c == '"';
    if constexpr (W == Work::Csv) return c == '"' || c == ',';
    return false;
}

using Bytes = unsigned char __attribute__((vector_size(16)));
using Signed = signed char __attribute__((vector_size(16)));
using Halves = uint64_t __attribute__((vector_size(16)));

// FF where a byte of sixteen is printable ASCII, from 32 to 126: exactly where the byte after
// it, as a signed byte, is above 32 (127 and up go below 0).
[[gnu::always_inline]] inline Bytes printable(Bytes b) {
    return reinterpret_cast<Bytes>(reinterpret_cast<Signed>(b + 1) > 32);
}

// The same for sixteen bytes at once: bit k set where byte k needs work. Found from the bytes
// that need none, which are one compare fewer.
template <Work W>
[[gnu::always_inline]] inline uint32_t work_bits(Bytes b) {
    auto plain = printable(b);
    if constexpr (W == Work::Json)
        plain &= ~(reinterpret_cast<Bytes>(b == '"') | reinterpret_cast<Bytes>(b == '\\'));
    if constexpr (W == Work::QuotedCsv) plain &= ~reinterpret_cast<Bytes>(b == '"');
    if constexpr (W == Work::Csv)
        plain &= ~(reinterpret_cast<Bytes>(b == '"') | reinterpret_cast<Bytes>(b == ','));
    return marked_bytes(plain) ^ 0xFFFF;
}

template <Work W>
[[gnu::always_inline]] inline uint32_t work_bits(Halves words) {
    Bytes b;
    std::memcpy(&b, &words, sizeof b);
    return work_bits<W>(b);
}

template <Work W>
constexpr std::array<bool, 256> work_table() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = needs_work<W>(static_cast<uint8_t>(c));
    return table;
}

// Whether any of three bytes of [p, p + n), a text of one to three bytes, needs work: the first,
// the middle and the last cover it.
template <Work W>
[[gnu::always_inline]] inline bool few_need_work(const char* p, size_t n) {
    static constexpr std::array<bool, 256> table = work_table<W>();
    const auto at = [p](size_t k) { return static_cast<uint8_t>(p[k]); };
    return table[at(0)] + table[at(n / 2)] + table[at(n - 1)] != 0;
}

template <Work W>
size_t clean_run(const char* p, size_t n);

// Whether any byte of [p, p + n) needs work: a text of up to sixteen bytes in one look at
// overlapping words (three bytes cover one under four), a longer one sixteen bytes at a time.
template <Work W>
[[gnu::always_inline]] inline bool needs_any_work(const char* p, size_t n) {
    if (n > 16) return clean_run<W>(p, n) < n;
    if (n < 4) return n > 0 && few_need_work<W>(p, n);
    Halves words;
    if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
        words[0] = head;
        words[1] = tail;
    } else {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        words[0] = words[1] = head | uint64_t{tail} << 32;
    }
    return work_bits<W>(words) != 0;
}

// The length of the run at the start of [p, p + n) that is copied as it is: one look at sixteen
// bytes at a time, the last look ending at the end.
template <Work W>
size_t clean_run(const char* p, size_t n) {
    if (n < 16) {
        if (!needs_any_work<W>(p, n)) return n;
        size_t i = 0;
        while (!needs_work<W>(static_cast<uint8_t>(p[i]))) ++i;
        return i;
    }
    size_t i = 0;
    for (; n - i >= 16; i += 16) {
        Bytes b;
        std::memcpy(&b, p + i, sizeof b);
        if (const uint32_t bits = work_bits<W>(b))
            return i + static_cast<size_t>(std::countr_zero(bits));
    }
    if (i == n) return n;
    // The last look ends at the end; the bytes it shares with the look before are clean.
    Bytes b;
    std::memcpy(&b, p + n - 16, sizeof b);
    const uint32_t bits = work_bits<W>(b) >> (16 - (n - i));
    return bits ? i + static_cast<size_t>(std::countr_zero(bits)) : n;
}

// Copies [p, p + n) to `to` and returns its end where no byte of it needs work; else returns null
// (what it wrote then counts for nothing). A text of up to 32 bytes is looked at in the words
// that copy it.
template <Work W>
[[gnu::always_inline]] inline char* copy_clean(char* to, const char* p, size_t n) {
    if (n > 16) {
        if (n > 32) return clean_run<W>(p, n) == n ? copy_bytes(to, p, n) : nullptr;
        Halves head, tail;
        std::memcpy(&head, p, 16);
        std::memcpy(&tail, p + n - 16, 16);
        if ((work_bits<W>(head) | work_bits<W>(tail)) != 0) return nullptr;
        std::memcpy(to, &head, 16);
        std::memcpy(to + n - 16, &tail, 16);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
        if (work_bits<W>(Halves{head, tail}) != 0) return nullptr;
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        const uint64_t both = head | uint64_t{tail} << 32;
        if (work_bits<W>(Halves{both, both}) != 0) return nullptr;
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        if (few_need_work<W>(p, n)) return nullptr;
        to[0] = p[0];
        to[n / 2] = p[n / 2];
        to[n - 1] = p[n - 1];
    }
    return to + n;
}

// Writes [p, p + n) at `o` a run at a time, each byte that needs work as its glyph.
template <Work W>
[[gnu::noinline]] char* put_converted(char* o, const char* p, size_t n,
                                      const std::array<Glyph, 256>& glyphs) {
    for (;;) {
        const size_t run = clean_run<W>(p, n);
        o = copy_bytes(o, p, run);
        if (run == n) return o;
        const Glyph& g = glyphs[static_cast<uint8_t>(p[run])];
        std::memcpy(o, g.data(), g.size());
        o += g.back();
        p += run + 1;
        n -= run + 1;
    }
}

// The same, where most texts need no work at all.
template <Work W>
[[gnu::always_inline]] inline char* put(char* o, const char* p, size_t n,
                                        const std::array<Glyph, 256>& glyphs) {
    if (char* const end = copy_clean<W>(o, p, n)) [[likely]]
        return end;
    return put_converted<W>(o, p, n, glyphs);
}

Glyph glyph_of(std::string_view bytes) {
    Glyph g{};
    std::memcpy(g.data(), bytes.data(), bytes.size());
    g.back() = static_cast<char>(bytes.size());
    return g;
}

// Writes `count` blanks at `o`, sixteen at a time, the first sixteen whatever the count (most
// counts are under sixteen): the room made for them and the slack take those past the end.
char* put_blanks(char* o, size_t count) {
    static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::memcpy(o, blanks, 16);
    for (size_t k = 16; k < count; k += 16) std::memcpy(o + k, blanks, 16);
    return o + count;
}

// The count of digits of `n` from its count of bits: log10(2) is close to 1233 / 4096.
size_t digit_count(uint64_t n) {
    static constexpr std::array<uint64_t, 20> powers = [] {
        std::array<uint64_t, 20> p{};
        p[0] = 1;
        for (size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
        return p;
    }();
    const auto bits = static_cast<size_t>(std::bit_width(n | 1));
    const size_t guess = (bits * 1233) >> 12;
    return std::max<size_t>(1, guess + 1 - (n < powers[guess]));
}

// A row of columns is filled with blanks 32 bytes at a time: the room made for it and the slack
// take those past its end.
char* put_row_blanks(char* o, size_t count) {
    static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (size_t k = 0; k < count; k += 32) {
        std::memcpy(o + k, blanks, 16);
        std::memcpy(o + k + 16, blanks, 16);
    }
    return o + count;
}

// Whether any of the `n` bytes at `p` needs work as a text, where they are those of a row that
// put_row_blanks filled and copies wrote over: the blanks it wrote past them, up to a multiple of
// 32, let the row be looked at 32 bytes at a time with no piece at the end.
bool written_need_work(const char* p, size_t n) {
    Bytes plain = ~Bytes{};
    for (size_t k = 0; k < n; k += 32) {
        Bytes a, b;
        std::memcpy(&a, p + k, sizeof a);
        std::memcpy(&b, p + k + 16, sizeof b);
        plain &= printable(a) & printable(b);
    }
    return marked_bytes(plain) != 0xFFFF;
}

// The most bytes a glyph holds: a JSON \u escape.
constexpr size_t widest_glyph = 6;

}  // namespace

Charset charset_from_locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0 ? Charset::Utf8 : Charset::Ascii;
}

size_t Output::terminal_columns() const {
    winsize size{};
    if (fd_ < 0 || !::isatty(fd_) || ::ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

Output::Output(Charset charset, int fd)
    : charset_(charset), fd_(fd), flush_at_(fd < 0 ? SIZE_MAX : flush_size) {
    grow(flush_size + 4096);
    static const char hex[] = "0123456789abcdef";
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        unicode_[code] = cp437_to_unicode(code);
        std::string shown(1, static_cast<char>(code));
        if (code < 32 || code > 126) {
            shown = charset == Charset::Utf8 ? utf8_of(unicode_[code])
                                             : std::string(1, cp437_to_ascii(code));
        }
        text_glyphs_[code] = glyph_of(shown);
        csv_glyphs_[code] = glyph_of(code == '"' ? "\"\"" : shown);
        std::string escaped = shown;
        if (code == '"' || code == '\\') {
            escaped = std::string("\\") + static_cast<char>(code);
        } else if (code == 0) {
            // JSON is exact: the byte stored, not the blank the code page shows for it.
            escaped = "\\u0000";
        } else if (code < 32 || code > 126) {
            // Control codes are the code page's symbols too, like every other code.
            if (charset == Charset::Ascii) {
                escaped = "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    escaped += hex[(unicode_[code] >> shift) & 0xF];
            }
        }
        json_glyphs_[code] = glyph_of(escaped);
    }
}

Output::~Output() {
    try {
        flush();
    } catch (const LogError&) {
    }
}

void Output::grow(size_t n) {
    const size_t capacity = std::max(capacity_ * 2, size_ + n);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

Output& Output::text(std::string_view cp437) {
    char* const o = room(cp437.size() * 3);
    return filled(put<Work::Text>(o, cp437.data(), cp437.size(), text_glyphs_));
}

inline char* Output::put_column(char* o, const Column& c, std::string_view cut) const {
    const size_t n = c.text.size();
    if (c.right) {
        o = put_blanks(o, n < c.width ? c.width - n : 0);
        o = put<Work::Text>(o, c.text.data(), n, text_glyphs_);
    } else if (n > c.width) {
        const size_t kept = c.width ? c.width - 1 : n;
        o = put<Work::Text>(o, c.text.data(), kept, text_glyphs_);
        const std::string_view mark = c.marked ? cut : "~";
        o = copy_bytes(o, mark.data(), mark.size());
    } else {
        o = put_blanks(put<Work::Text>(o, c.text.data(), n, text_glyphs_), c.width - n);
    }
    return put_blanks(o, c.after);
}

Output& Output::columns(std::span<const Column> row, std::string_view cut) {
    // Most rows fit their columns and need no conversion: the row's blanks go in one fill, each
    // text over them at its column. A text that does not fit or needs work sends the whole row
    // the long way.
    size_t width = 0;
    for (const Column& c : row) width += c.width + c.after;
    char* o = put_blanks(room(width), width) - width;
    for (const Column& c : row) {
        const size_t n = c.text.size();
        if (n > c.width) return converted_columns(row, cut);
        if (!copy_clean<Work::Text>(c.right ? o + c.width - n : o, c.text.data(), n))
            return converted_columns(row, cut);
        o += c.width + c.after;
    }
    return filled(o);
}

Output::Row::Row(std::span<const Column> columns, std::string_view cut)
    : columns_(columns.begin(), columns.end()), cut_(cut) {
    for (const Column& c : columns_) {
        const uint32_t advance = c.width + c.after;
        places_.push_back({c.width, advance, c.right ? ~size_t{0} : 0});
        width_ += advance;
    }
    count_ = places_.size();
}

Output& Output::columns(const Row& row, std::span<const std::string_view> texts) {
    // As columns() does, with the row's width and each column's place worked out before, and the
    // texts copied in first and tested after, all at once in the row written: its blanks need no
    // work.
    const size_t width = row.width_;
    char* const start = put_row_blanks(room(width), width) - width;
    char* o = start;
    const Row::Place* place = row.places_.data();
    for (const std::string_view text : texts.first(std::min(texts.size(), row.count_))) {
        const size_t n = text.size();
        if (n > place->width) return converted_row(row, texts);
        copy_bytes(o + ((place->width - n) & place->right), text.data(), n);
        o += place->advance;
        ++place;
    }
    if (written_need_work(start, width)) return converted_row(row, texts);
    return filled(o);
}

Output& Output::converted_row(const Row& row, std::span<const std::string_view> texts) {
    std::vector<Column> columns = row.columns_;
    for (size_t k = 0; k < columns.size() && k < texts.size(); ++k) columns[k].text = texts[k];
    return converted_columns(columns, row.cut_);
}

Output& Output::number_column(uint64_t n, size_t width, std::string_view prefix) {
    const size_t length = prefix.size() + digit_count(n);
    if (length > width) [[unlikely]]
        return cut_number_column(n, width, prefix);
    char* const o = put_blanks(room(width), width) - width;
    if (prefix.size() == 1) {
        *o = prefix.front();
    } else if (!prefix.empty()) {
        copy_bytes(o, prefix.data(), prefix.size());
    }
    put_digits(o + length, n);
    return filled(o + width);
}

Output& Output::cut_number_column(uint64_t n, size_t width, std::string_view prefix) {
    char digits[24];
    char* const end = digits + sizeof digits;
    std::string text(prefix);
    text.append(put_digits(end, n), end);
    return column(text, width);
}

Output& Output::converted_columns(std::span<const Column> row, std::string_view cut) {
    size_t most = 0;
    for (const Column& c : row)
        most += c.text.size() * 3 + std::max<size_t>(cut.size(), 1) + c.width + c.after;
    char* o = room(most);
    for (const Column& c : row) o = put_column(o, c, cut);
    return filled(o);
}

inline char* Output::put_json(char* o, std::string_view cp437) const {
    *o++ = '"';
    o = put<Work::Json>(o, cp437.data(), cp437.size(), json_glyphs_);
    *o++ = '"';
    return o;
}

Output& Output::json(std::string_view cp437) {
    char* const o = room(cp437.size() * widest_glyph + 2);
    return filled(put_json(o, cp437));
}

Output& Output::json(std::string_view key, std::string_view cp437) {
    char* const o = room(key.size() + cp437.size() * widest_glyph + 2);
    return filled(put_json(copy_bytes(o, key.data(), key.size()), cp437));
}

Output& Output::json(std::span<const std::string_view> keys,
                     std::span<const std::string_view> values) {
    size_t most = 0;
    for (size_t k = 0; k < values.size(); ++k)
        most += keys[k].size() + values[k].size() * widest_glyph + 2;
    char* o = room(most);
    for (size_t k = 0; k < values.size(); ++k)
        o = put_json(copy_bytes(o, keys[k].data(), keys[k].size()), values[k]);
    return filled(o);
}

char32_t Output::first_written(std::string_view cp437) const {
    if (cp437.empty()) return 0;
    const auto code = static_cast<uint8_t>(cp437.front());
    if (code >= 32 && code < 127) return code;
    if (charset_ == Charset::Utf8) return unicode_[code];
    return static_cast<unsigned char>(cp437_to_ascii(code));
}

namespace {

// The most a CSV field takes: its lead, each character as three bytes, the quotes.
constexpr size_t most_csv(size_t n) {
    return 1 + n * 3 + 2;
}

constexpr bool starts_formula(char32_t c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// The first bytes after which a field may need its guard: those that start a formula, and those
// that are written as another character.
constexpr std::array<bool, 256> guard_looks = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] =
            c < 32 || c > 126 || starts_formula(static_cast<char32_t>(c));
    return table;
}();

}  // namespace

inline char* Output::put_csv(char* o, std::string_view cp437, bool guard_formulas) const {
    const size_t n = cp437.size();
    if (n == 0) return o;
    const char front = cp437.front();
    if ((guard_formulas && guard_looks[static_cast<uint8_t>(front)]) ||
        needs_any_work<Work::Csv>(cp437.data(), n)) {
        return put_csv_converted(o, cp437, guard_formulas);
    }
    // Quoted where a spreadsheet would trim the field.
    const bool quote = front == ' ' || cp437.back() == ' ';
    *o = '"';
    o = copy_bytes(o + quote, cp437.data(), n);
    *o = '"';
    return o + quote;
}

char* Output::put_csv_converted(char* o, std::string_view cp437, bool guard_formulas) const {
    const size_t n = cp437.size();
    const bool guard = guard_formulas && (starts_formula(static_cast<uint8_t>(cp437.front())) ||
                                          starts_formula(first_written(cp437)));
    const char front = guard ? '\'' : cp437.front();
    // Quoted where a spreadsheet would split or trim the field.
    const bool quote = front == ' ' || cp437.back() == ' ' ||
                       cp437.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote) *o++ = '"';
    if (guard) *o++ = '\'';
    if (!quote) return put_converted<Work::Text>(o, cp437.data(), n, text_glyphs_);
    o = put_converted<Work::QuotedCsv>(o, cp437.data(), n, csv_glyphs_);
    *o++ = '"';
    return o;
}

Output& Output::csv(std::string_view cp437, bool guard_formulas) {
    char* const o = room(most_csv(cp437.size()));
    return filled(put_csv(o, cp437, guard_formulas));
}

Output& Output::csv_after_comma(std::string_view cp437, bool guard_formulas) {
    char* const o = room(1 + most_csv(cp437.size()));
    *o = ',';
    return filled(put_csv(o + 1, cp437, guard_formulas));
}

Output& Output::csv_after_commas(std::span<const std::string_view> fields, bool guard_formulas) {
    size_t most = 0;
    for (std::string_view f : fields) most += 1 + most_csv(f.size());
    char* o = room(most);
    for (std::string_view f : fields) {
        *o = ',';
        o = put_csv(o + 1, f, guard_formulas);
    }
    return filled(o);
}

Output& Output::number(uint64_t n, size_t width, std::string_view prefix) {
    const size_t digits = digit_count(n);
    const size_t length = prefix.size() + digits;
    const size_t blanks = width > length ? width - length : 0;
    char* o = put_blanks(room(blanks + length), blanks);
    if (!prefix.empty()) o = copy_bytes(o, prefix.data(), prefix.size());
    put_digits(o + digits, n);
    return filled(o + digits);
}

Output& Output::number(uint64_t n) {
    char* const end = room(20) + digit_count(n);
    put_digits(end, n);
    return filled(end);
}

void Output::flush() {
    write_out(true);
}

void Output::write_out(bool whole) {
    if (fd_ < 0) return;
    std::string folded;
    std::string_view bytes = collected();
    size_t kept = 0;  // the bytes of a line not yet ended, left for the next write
    if (fold_ > 0) {
        kept = whole ? 0 : size_ - (bytes.rfind('\n') + 1);
        folded = fold_lines(bytes.substr(0, bytes.size() - kept), fold_);
        bytes = folded;
    }
    if (const int error = write_fully(fd_, bytes)) {
        size_ = 0;
        throw LogError(std::string("cannot write the output: ") + std::strerror(error));
    }
    std::memmove(data_.get(), data_.get() + size_ - kept, kept);
    size_ = kept;
}

namespace {

// Writes one line (no line end) folded to `width` characters onto `out`.
void fold_line(std::string_view line, size_t width, std::string& out) {
    // Blanks at the end of a line show nothing: they are never carried onto a line of their own.
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // Where each character begins (UTF-8: every byte but a continuation byte).
    std::vector<size_t> starts;
    for (size_t k = 0; k < line.size(); ++k) {
        if ((static_cast<uint8_t>(line[k]) & 0xC0) != 0x80) starts.push_back(k);
    }
    const size_t count = starts.size();
    const auto at = [&](size_t c) { return c < count ? starts[c] : line.size(); };
    const auto is_blank = [&](size_t c) { return line[starts[c]] == ' '; };
    constexpr size_t indent = 2;
    size_t first = 0;  // the character the next piece begins with
    for (bool carried = false; first < count; carried = true) {
        if (carried) out.append(indent, ' ');
        const size_t room = carried && width > indent ? width - indent : width;
        if (count - first <= room) {
            out.append(line.substr(at(first)));
            return;
        }
        // The last blank within the room, or just past it, ends the piece with its whole run.
        size_t blank = first + room;
        while (blank > first && !is_blank(blank)) --blank;
        size_t end = blank, next = blank;
        while (end > first && is_blank(end - 1)) --end;
        while (next < count && is_blank(next)) ++next;
        if (end == first) end = next = first + room;  // no blank to break at: cut at the width
        out.append(line.substr(at(first), at(end) - at(first)));
        out += '\n';
        first = next;
    }
}

}  // namespace

std::string fold_lines(std::string_view text, size_t width) {
    if (width == 0) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // A line no longer in bytes than the width fits whatever its characters.
        if (line.size() <= width) {
            out.append(line);
        } else {
            fold_line(line, width, out);
        }
        if (end == text.size()) break;
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string fold_for(int fd, std::string_view text) {
    winsize size{};
    if (!::isatty(fd) || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::string(text);
    return fold_lines(text, size.ws_col);
}

}  // namespace novex
