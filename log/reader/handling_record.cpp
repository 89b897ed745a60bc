// The handling record's lines, its file found beside the log, read and appended under the lock.
#include "log/reader/handling_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "log/reader/log_error.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_sync.h"
#include "platform/files/log_file_rules.h"
#include "platform/text_encoding.h"
#include "platform/write_fully.h"

namespace novex {

namespace {

constexpr std::string_view entry_mark = "H1";
constexpr std::string_view handling_extension = ".HND";
constexpr size_t entry_fields = 11;

constexpr std::array<std::string_view, 4> kind_words = {"RECEIVED", "SENT", "DELIVERED", "OUTBOX"};

[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw LogError(what + ": " + std::strerror(error));
}

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

bool digits(std::string_view s) {
    if (s.empty() || s.size() > 19) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool valid_time(std::string_view at) {
    // YYYY-MM-DDTHH:MMZ
    if (at.size() != 17 || at[4] != '-' || at[7] != '-' || at[10] != 'T' || at[13] != ':' ||
        at[16] != 'Z')
        return false;
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15}) {
        if (at[k] < '0' || at[k] > '9') return false;
    }
    return true;
}

// The number's characters an entry can hold: anything but its separators.
std::string plain(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n' || c == end_of_file_mark) c = ' ';
    }
    return out;
}

uint64_t size_of(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail("cannot look at " + path);
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace

std::string_view handling_kind_word(HandlingKind kind) {
    return kind_words[static_cast<size_t>(kind)];
}

std::optional<HandlingKind> handling_kind_of(std::string_view word) {
    for (size_t k = 0; k < kind_words.size(); ++k) {
        if (kind_words[k] == word) return static_cast<HandlingKind>(k);
    }
    return std::nullopt;
}

std::string record_digest(std::string_view record_bytes) {
    // FNV-1a, 64 bits: enough to tell a record from the one the entry was written for.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : record_bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string handling_path(const std::string& log_path) {
    const std::filesystem::path log(log_path);
    std::string stem = log.filename().string();
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        if (ascii_upper(stem.substr(dot)) == handling_extension)
            throw LogError("the log " + log_path + " is named as a handling record (" +
                           std::string(handling_extension) + "); give the log another name");
        stem.resize(dot);
    }
    const std::string wanted = ascii_upper(stem) + std::string(handling_extension);
    const std::filesystem::path folder = log.has_parent_path() ? log.parent_path() : ".";
    std::error_code ignored;
    // The upper-case spelling first, then any other, as the editor finds the log.
    if (std::filesystem::exists(folder / wanted, ignored)) return (folder / wanted).string();
    for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        if (ascii_upper(it->path().filename().string()) == wanted) return it->path().string();
    }
    return (folder / wanted).string();
}

std::optional<std::string> handling_value_fault(std::string_view value) {
    for (char c : value) {
        if (c == '\t') return "holds a tab";
        if (c == '\r' || c == '\n') return "holds a line end";
        if (c == end_of_file_mark) return "holds the end-of-file mark (code 26)";
    }
    return std::nullopt;
}

std::string format_handling_entry(const HandlingEntry& e) {
    const std::string offset = std::to_string(e.record_offset);
    std::string line(entry_mark);
    for (std::string_view field :
         {handling_kind_word(e.kind), std::string_view(offset), std::string_view(e.record_digest),
          std::string_view(e.at), std::string_view(e.who), std::string_view(e.by),
          std::string_view(e.origin), std::string_view(e.check), std::string_view(e.source)}) {
        line += '\t';
        line += field;
    }
    return line + '\t' + plain(e.message_number) + "\r\n";
}

std::optional<HandlingEntry> parse_handling_entry(std::string_view line) {
    const std::vector<std::string_view> f = split_tabs(line);
    if (f.size() != entry_fields || f[0] != entry_mark) return std::nullopt;
    const std::optional<HandlingKind> kind = handling_kind_of(f[1]);
    if (!kind || !digits(f[2]) || f[3].size() != 16 || !valid_time(f[4])) return std::nullopt;
    HandlingEntry e;
    e.kind = *kind;
    e.record_offset = std::stoull(std::string(f[2]));
    e.record_digest = f[3];
    e.at = f[4];
    e.who = f[5];
    e.by = f[6];
    e.origin = f[7];
    e.check = f[8];
    e.source = f[9];
    e.message_number = f[10];
    return e;
}

HandlingFile parse_handling_file(std::string_view bytes) {
    HandlingFile file;
    size_t number = 0;
    while (!bytes.empty()) {
        ++number;
        const size_t end = bytes.find('\n');
        const std::string where = "line " + std::to_string(number) + ": ";
        if (end == std::string_view::npos) {
            file.problems.push_back(where +
                                    "cut short by an interrupted write (the next entry "
                                    "written removes it)");
            break;
        }
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        if (!line.ends_with('\r')) {
            file.problems.push_back(where + "does not end with CR LF");
            continue;
        }
        line.remove_suffix(1);
        if (std::optional<HandlingEntry> e = parse_handling_entry(line))
            file.entries.push_back(std::move(*e));
        else
            file.problems.push_back(where + "is not a handling entry");
    }
    return file;
}

HandlingFile read_handling(const std::string& log_path) {
    const std::string path = handling_path(log_path);
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return HandlingFile{path, {}, {}};
        fail("cannot open the handling record " + path);
    }
    HandlingFile file = parse_handling_file(read_at(fd.get(), 0, size_of(fd.get(), path)));
    file.path = path;
    return file;
}

bool RecordHandling::received() const {
    for (const HandlingEntry& e : entries) {
        if (e.kind == HandlingKind::Received) return true;
    }
    return false;
}

RecordHandling handling_of(const HandlingFile& file, uint64_t record_offset,
                           std::string_view record_bytes) {
    RecordHandling h;
    const std::string digest = record_digest(record_bytes);
    for (const HandlingEntry& e : file.entries) {
        if (e.record_offset != record_offset || e.record_digest != digest) continue;
        if (!e.origin.empty()) h.place_of_origin = e.origin;
        if (!e.check.empty()) h.check_as_received = e.check;
        h.entries.push_back(e);
    }
    return h;
}

HandlingWriter::HandlingWriter(const std::string& log_path) {
    file_.path = handling_path(log_path);
    const std::string& path = file_.path;
    fd_ = open_locked_for_writing(path, "the handling record");
    size_ = size_of(fd_.get(), path);
    const std::string bytes = read_at(fd_.get(), 0, size_);
    // The start of a line that a killed writer left: no entry, so nothing is lost by cutting it.
    const size_t whole = bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1;
    if (whole < size_) {
        if (::ftruncate(fd_.get(), static_cast<off_t>(whole)) != 0 || ::fsync(fd_.get()) != 0)
            fail("cannot cut the interrupted entry off the handling record " + path);
        size_ = whole;
    }
    HandlingFile read = parse_handling_file(std::string_view(bytes).substr(0, whole));
    file_.entries = std::move(read.entries);
    file_.problems = std::move(read.problems);
}

void HandlingWriter::append(std::span<const HandlingEntry> entries) {
    std::string bytes;
    for (const HandlingEntry& e : entries) {
        for (std::string_view value : {e.who, e.by, e.origin, e.check, e.source}) {
            if (std::optional<std::string> fault = handling_value_fault(value)) {
                // Built by appending: GCC 12 warns falsely (-Wrestrict) on the chain of +.
                std::string why = "'";
                why.append(value).append("' ").append(*fault);
                throw LogError(why + ", which the handling record cannot hold");
            }
        }
        bytes += format_handling_entry(e);
    }
    if (bytes.empty()) return;
    if (::lseek(fd_.get(), static_cast<off_t>(size_), SEEK_SET) < 0)
        fail("cannot write the handling record " + file_.path);
    int error = write_fully(fd_.get(), bytes.data(), bytes.size());
    if (error == 0 && ::fsync(fd_.get()) != 0) error = errno;
    if (error != 0) {
        // Nothing of a failed append stays: the reader must never count half of it.
        if (::ftruncate(fd_.get(), static_cast<off_t>(size_)) == 0) (void)::fsync(fd_.get());
        fail("cannot write the handling record " + file_.path, error);
    }
    size_ += bytes.size();
    for (const HandlingEntry& e : entries) file_.entries.push_back(e);
}

std::string handling_description(const HandlingEntry& e) {
    std::string text;
    switch (e.kind) {
        case HandlingKind::Received:
            text = "received" + (e.who.empty() ? "" : " from " + e.who) +
                   (e.by.empty() ? "" : " through " + e.by);
            break;
        case HandlingKind::Sent:
            text = "sent to " + e.who + (e.by.empty() ? "" : " through " + e.by);
            break;
        case HandlingKind::Delivered:
            text = "delivered to " + e.who + (e.by.empty() ? "" : " by " + e.by);
            break;
        case HandlingKind::Outbox:
            text = "handed to " + e.by + "'s Winlink outbox for " + e.who;
            break;
    }
    text += " at " + e.at;
    std::string preamble;
    if (!e.origin.empty()) preamble = "place of origin " + e.origin;
    if (!e.check.empty())
        preamble += (preamble.empty() ? "" : ", ") + std::string("check ") + e.check;
    return preamble.empty() ? text : text + " (" + preamble + ")";
}

std::string handling_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%MZ", &t);
    return text;
}

std::optional<std::string> handling_time_of(std::string_view text) {
    if (text.ends_with('Z') || text.ends_with('z')) text.remove_suffix(1);
    if (text.size() < 15 || (text[10] != 'T' && text[10] != 't' && text[10] != ' '))
        return std::nullopt;
    std::string at = std::string(text.substr(0, 10)) + "T";
    const std::string_view clock = text.substr(11);
    if (clock.size() == 5 && clock[2] == ':')
        at += clock;
    else if (clock.size() == 4)
        at += std::string(clock.substr(0, 2)) + ":" + std::string(clock.substr(2));
    else
        return std::nullopt;
    at += 'Z';
    if (!valid_time(at)) return std::nullopt;
    const int month = std::stoi(at.substr(5, 2)), day = std::stoi(at.substr(8, 2));
    const int hour = std::stoi(at.substr(11, 2)), minute = std::stoi(at.substr(14, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    return at;
}

}  // namespace novex
