// Output conversion by a table of the code page, and one write per 64 KiB collected.
#include "log/reader/output.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <vector>

#include "log/reader/log_error.h"
#include "platform/cp437.h"
#include "platform/text_encoding.h"
#include "platform/write_fully.h"

namespace novex {

namespace {

constexpr size_t flush_size = 64 * 1024;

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

Output::Output(Charset charset, int fd) : charset_(charset), fd_(fd) {
    buffer_.reserve(flush_size + 4096);
    for (int c = 0; c < 256; ++c) unicode_[c] = cp437_to_unicode(static_cast<uint8_t>(c));
}

Output::~Output() {
    try {
        flush();
    } catch (const LogError&) {
    }
}

void Output::put_char(uint8_t code) {
    if (code >= 32 && code < 127) {
        buffer_ += static_cast<char>(code);
    } else if (charset_ == Charset::Utf8) {
        append_utf8(buffer_, unicode_[code]);
    } else {
        buffer_ += cp437_to_ascii(code);
    }
}

Output& Output::raw(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= flush_size) write_out(false);
    return *this;
}

Output& Output::text(std::string_view cp437) {
    size_t plain = 0;
    while (plain < cp437.size() && static_cast<uint8_t>(cp437[plain]) - 32u < 95u) ++plain;
    buffer_.append(cp437.substr(0, plain));
    for (char c : cp437.substr(plain)) put_char(static_cast<uint8_t>(c));
    if (buffer_.size() >= flush_size) write_out(false);
    return *this;
}

Output& Output::column(std::string_view cp437, size_t width, std::string_view cut) {
    if (cp437.size() > width) {
        text(cp437.substr(0, width - 1));
        buffer_ += cut;
    } else {
        text(cp437);
        buffer_.append(width - cp437.size(), ' ');
    }
    return *this;
}

Output& Output::json(std::string_view cp437) {
    static const char hex[] = "0123456789abcdef";
    buffer_ += '"';
    const char* p = cp437.data();
    const char* const end = p + cp437.size();
    while (p < end) {
        // Runs of plain ASCII go in whole.
        const char* const run = p;
        while (p < end && static_cast<uint8_t>(*p) - 32u < 95u && *p != '"' && *p != '\\') ++p;
        buffer_.append(run, static_cast<size_t>(p - run));
        if (p == end) break;
        const auto code = static_cast<uint8_t>(*p++);
        if (code == '"' || code == '\\') {
            buffer_ += '\\';
            buffer_ += static_cast<char>(code);
        } else if (code == 0) {
            // JSON is exact: the byte stored, not the blank the code page shows for it.
            buffer_ += "\\u0000";
        } else if (charset_ == Charset::Utf8) {
            // Control codes are the code page's symbols too, like every other code.
            append_utf8(buffer_, unicode_[code]);
        } else {
            const char32_t u = unicode_[code];
            buffer_ += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) buffer_ += hex[(u >> shift) & 0xF];
        }
    }
    buffer_ += '"';
    if (buffer_.size() >= flush_size) write_out(false);
    return *this;
}

char32_t Output::first_written(std::string_view cp437) const {
    if (cp437.empty()) return 0;
    const auto code = static_cast<uint8_t>(cp437.front());
    if (code >= 32 && code < 127) return code;
    if (charset_ == Charset::Utf8) return unicode_[code];
    return static_cast<unsigned char>(cp437_to_ascii(code));
}

Output& Output::csv(std::string_view cp437) {
    const bool quote = cp437.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!cp437.empty() && (cp437.front() == ' ' || cp437.back() == ' '));
    if (!quote) return text(cp437);
    buffer_ += '"';
    for (char c : cp437) {
        if (c == '"') buffer_ += '"';
        put_char(static_cast<uint8_t>(c));
    }
    buffer_ += '"';
    return *this;
}

Output& Output::number(uint64_t n) {
    char digits[24];
    size_t k = sizeof digits;
    do {
        digits[--k] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    buffer_.append(digits + k, sizeof digits - k);
    return *this;
}

void Output::flush() {
    write_out(true);
}

void Output::write_out(bool whole) {
    if (fd_ < 0) return;
    std::string folded;
    std::string_view bytes = buffer_;
    size_t kept = 0;  // the bytes of a line not yet ended, left for the next write
    if (fold_ > 0) {
        kept = whole ? 0 : buffer_.size() - (buffer_.rfind('\n') + 1);
        folded = fold_lines(bytes.substr(0, bytes.size() - kept), fold_);
        bytes = folded;
    }
    if (const int error = write_fully(fd_, bytes)) {
        buffer_.clear();
        throw LogError(std::string("cannot write the output: ") + std::strerror(error));
    }
    buffer_.erase(0, buffer_.size() - kept);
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
