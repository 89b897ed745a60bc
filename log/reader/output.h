// What novex-log writes: standard output collected in large writes, and the log's code page 437
// texts converted for it (UTF-8 on a UTF-8 locale, the nearest ASCII elsewhere), for plain text,
// JSON and CSV.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
    Output& raw(std::string_view bytes);
    // A code page 437 text converted to the charset.
    Output& text(std::string_view cp437);
    // The same, cut or padded with blanks to `width` characters (a cut text ends in `cut`, one
    // character wide).
    Output& column(std::string_view cp437, size_t width, std::string_view cut = "~");
    // A JSON string, quotes included; every character that is not ASCII as \u escapes on an
    // ASCII locale, as UTF-8 on a UTF-8 one; NUL as \u0000 on both, as it is stored.
    Output& json(std::string_view cp437);
    // The first character text() writes for a code page 437 text (0 for an empty one): the
    // character itself, its Unicode symbol or its nearest ASCII, by the charset.
    char32_t first_written(std::string_view cp437) const;
    // A CSV field (RFC 4180 quoting when needed).
    Output& csv(std::string_view cp437);
    Output& number(uint64_t n);
    // Writes out what is collected; throws LogError when standard output fails.
    void flush();
    // What an output that only collects holds, and its emptying.
    std::string_view collected() const { return buffer_; }
    void clear() { buffer_.clear(); }

  private:
    void put_char(uint8_t code);
    // Writes what is collected; while folding, a last line not yet ended waits unless `whole`.
    void write_out(bool whole);
    Charset charset_;
    int fd_;
    size_t fold_ = 0;  // the width lines are folded to; 0: as they are
    std::string buffer_;
    std::array<char32_t, 256> unicode_{};
};

}  // namespace novex
