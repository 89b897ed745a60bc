// What novex-log writes: standard output collected in large writes, and the log's code page 437
// texts converted for it (UTF-8 on a UTF-8 locale, the nearest ASCII elsewhere), for plain text,
// JSON and CSV.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace novex {

enum class Charset : uint8_t { Utf8, Ascii };

// The charset of the locale the environment names (LC_ALL, LC_CTYPE, LANG).
Charset charset_from_locale();

// `text` (UTF-8 or ASCII lines) with each line wider than `width` characters broken so that
// every piece fits: at the last blank within the width (the whole run of blanks it belongs to
// is dropped), or at the width where a piece holds no blank; every piece after the first is
// indented by two blanks. A width of 0 leaves the text as it is.
std::string fold_lines(std::string_view text, size_t width);

// `text` folded to the width of the terminal that descriptor `fd` is, else as it is: for the
// lines written to standard error.
std::string fold_for(int fd, std::string_view text);

// Writes `n` in decimal just before `end` and returns where its digits begin (at most twenty
// bytes before `end`): two digits at a time from a table, four for each division of the number.
inline char* put_digits(char* end, uint64_t n) {
    static constexpr std::array<char, 200> pairs = [] {
        std::array<char, 200> p{};
        for (size_t k = 0; k < 100; ++k) {
            p[2 * k] = static_cast<char>('0' + k / 10);
            p[2 * k + 1] = static_cast<char>('0' + k % 10);
        }
        return p;
    }();
    char* p = end;
    while (n >= 10000) {
        const uint64_t four = n % 10000;
        n /= 10000;
        p -= 4;
        std::memcpy(p, &pairs[2 * (four / 100)], 2);
        std::memcpy(p + 2, &pairs[2 * (four % 100)], 2);
    }
    if (n >= 100) {
        p -= 2;
        std::memcpy(p, &pairs[2 * (n % 100)], 2);
        n /= 100;
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, &pairs[2 * n], 2);
    } else {
        *--p = static_cast<char>('0' + n);
    }
    return p;
}

class Output {
  public:
    // Writes to the descriptor (standard output unless given); with a descriptor below 0 it only
    // collects, for collected() to take.
    explicit Output(Charset charset, int fd = 1);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Charset charset() const { return charset_; }
    int fd() const { return fd_; }
    // The width of the terminal written to, in columns; 0 when the output is not a terminal.
    size_t terminal_columns() const;
    // On a terminal, lines wider than it are written folded (see fold_lines); anywhere else
    // nothing changes. keep_lines() turns folding off again, for the machine formats (JSON,
    // CSV, flmsg's file, a record's raw bytes), whose lines must stay whole.
    void fold_to_terminal() { fold_ = terminal_columns(); }
    void keep_lines() { fold_ = 0; }
    // Bytes as they are.
    Output& raw(std::string_view bytes) {
        char* const to = room(bytes.size());
        // An empty view may hold no pointer at all, which memcpy must not be given.
        if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
        return filled(to + bytes.size());
    }
    // A code page 437 text converted to the charset.
    Output& text(std::string_view cp437);
    // A text in a column: cut or padded with blanks to `width` characters (a cut text ends in a
    // mark one character wide: the row's for a column `marked`, else "~"); or, `right`, with the
    // blanks before it and, when wider than the column, whole (as a number is). `after` blanks
    // follow the column, whatever its text.
    struct Column {
        std::string_view text;
        uint32_t width;
        uint16_t after = 0;
        bool right = false;
        bool marked = false;
    };
    Output& column(std::string_view cp437, size_t width, std::string_view cut = "~") {
        const Column c{cp437, static_cast<uint32_t>(width), 0, false, true};
        return columns({&c, 1}, cut);
    }
    // Several in a row, in one go.
    Output& columns(std::span<const Column> row, std::string_view cut = "~");
    // Columns laid out once, for rows that differ only in their texts: each column's width,
    // alignment and blanks after (the columns' texts are not kept), and the row's cut mark.
    class Row {
      public:
        Row(std::span<const Column> columns, std::string_view cut);

      private:
        friend class Output;
        struct Place {
            uint32_t width, advance;  // advance: the width and the blanks after
            size_t right;             // all ones for a text at the right, else 0
        };
        std::vector<Column> columns_;
        std::vector<Place> places_;
        size_t count_ = 0, width_ = 0;
        std::string cut_;
    };
    // A row of `row`'s columns with `texts` in them, one a column, as columns() writes them.
    Output& columns(const Row& row, std::span<const std::string_view> texts);
    // A JSON string, quotes included; every character that is not ASCII as \u escapes on an
    // ASCII locale, as UTF-8 on a UTF-8 one; NUL as \u0000 on both, as it is stored.
    Output& json(std::string_view cp437);
    // The same after `key`, bytes as they are (such as `,"name":`), in one go; and several such.
    Output& json(std::string_view key, std::string_view cp437);
    Output& json(std::span<const std::string_view> keys, std::span<const std::string_view> values);
    // `prefix` and `n` in decimal in a column of `width` (as column() writes them).
    Output& number_column(uint64_t n, size_t width, std::string_view prefix);
    // The first character text() writes for a code page 437 text (0 for an empty one): the
    // character itself, its Unicode symbol or its nearest ASCII, by the charset.
    char32_t first_written(std::string_view cp437) const;
    // A CSV field (RFC 4180 quoting when needed). With `guard_formulas`, a field that a
    // spreadsheet would take for a formula (or whose first character it drops) is given a
    // leading "'", the usual spreadsheet rule; what the spreadsheet reads is the character
    // written, which on an ASCII locale may be a code page letter's nearest ASCII ("\u253c1+2"
    // written "+1+2"), so both are looked at.
    Output& csv(std::string_view cp437, bool guard_formulas = false);
    // The same after a comma, in one go; and several such.
    Output& csv_after_comma(std::string_view cp437, bool guard_formulas);
    Output& csv_after_commas(std::span<const std::string_view> fields, bool guard_formulas);
    // `n` in decimal after `prefix`, with blanks before them to fill `width` characters.
    Output& number(uint64_t n, size_t width, std::string_view prefix = {});
    // `n` alone, in as many digits as it has.
    Output& number(uint64_t n);
    // Writes out what is collected; throws LogError when standard output fails.
    void flush();
    // What an output that only collects holds, and its emptying.
    std::string_view collected() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }

  private:
    // What one character becomes: up to seven bytes and their count last, stored as one word.
    using Glyph = std::array<char, 8>;
    // Writers may store up to this many bytes past what they keep: whole words, not byte loops.
    static constexpr size_t slack = 32;
    static constexpr size_t flush_size = 64 * 1024;
    // Where `n` more bytes (and the slack) can be written at the end of what is collected.
    char* room(size_t n) {
        if (capacity_ - size_ < n + slack) grow(n + slack);
        return data_.get() + size_;
    }
    void grow(size_t n);
    // What is collected now ends at `end`; written out when enough is collected.
    Output& filled(char* end) {
        size_ = static_cast<size_t>(end - data_.get());
        if (size_ >= flush_at_) [[unlikely]]
            write_out(false);
        return *this;
    }
    // Each writes at `o`, within the room its caller made, and returns the end of what it wrote.
    [[gnu::always_inline]] char* put_column(char* o, const Column& c, std::string_view cut) const;
    [[gnu::always_inline]] char* put_json(char* o, std::string_view cp437) const;
    [[gnu::always_inline]] char* put_csv(char* o, std::string_view cp437,
                                         bool guard_formulas) const;
    // The same for a CSV field with characters to convert or quote, or a formula to guard.
    char* put_csv_converted(char* o, std::string_view cp437, bool guard_formulas) const;
    // Writes what is collected; while folding, a last line not yet ended waits unless `whole`.
    void write_out(bool whole);
    // number_column() for a number too wide for its column.
    [[gnu::noinline]] Output& cut_number_column(uint64_t n, size_t width, std::string_view prefix);
    // columns() for a laid out row with a text cut or converted.
    Output& converted_row(const Row& row, std::span<const std::string_view> texts);
    // columns() for a row with a text cut or converted.
    Output& converted_columns(std::span<const Column> row, std::string_view cut);
    Charset charset_;
    int fd_;
    size_t fold_ = 0;  // the width lines are folded to; 0: as they are
    size_t flush_at_;  // what is collected is written out from this size on
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
    std::array<char32_t, 256> unicode_{};
    std::array<Glyph, 256> text_glyphs_{}, json_glyphs_{}, csv_glyphs_{};  // csv: quoted
};

}  // namespace novex
