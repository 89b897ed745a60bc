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
    // Bytes as they are.
    Output& raw(std::string_view bytes);
    // A code page 437 text converted to the charset.
    Output& text(std::string_view cp437);
    // The same, cut or padded with blanks to `width` characters (a cut text ends in `cut`, one
    // character wide).
    Output& column(std::string_view cp437, size_t width, std::string_view cut = "~");
    // A JSON string, quotes included; every character that is not ASCII as \u escapes on an
    // ASCII locale, as UTF-8 on a UTF-8 one.
    Output& json(std::string_view cp437);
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
    Charset charset_;
    int fd_;
    std::string buffer_;
    std::array<char32_t, 256> unicode_{};
};

}  // namespace novex
