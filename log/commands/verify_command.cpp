// verify: the log read whole; every stretch that is not a whole record reported with its byte
// offsets, and with --copies every message copy checked against the latest record with its
// number (an earlier record with the same number has had its copy replaced on purpose).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "console/dos_names.h"
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/copy_name.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "log/reader/log_file.h"
#include "log/reader/log_walk.h"
#include "platform/files/dos_file_system.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

const char* kind_text(const LogStretch& s) {
    switch (s.kind) {
        case LogStretch::Kind::Fragment:
            return "not a whole record";
        case LogStretch::Kind::EndOfFileMarks:
            return "end-of-file marks";
        case LogStretch::Kind::StrayBytes:
            return "stray bytes";
        case LogStretch::Kind::Record:
            break;
    }
    return "a record";
}

// The copy of a record: the record without the log's empty line after a text ended early.
std::string copy_of(std::string_view record_bytes, size_t text_lines) {
    std::string copy(record_bytes);
    if (text_lines >= 12) return copy;
    size_t at = 0;
    for (size_t line = 0; line < 16 + text_lines; ++line) at = copy.find("\r\n", at) + 2;
    copy.erase(at, 2);
    return copy;
}

// The log's folder, read by names found in it (letter case ignored, as the editor finds them):
// only regular files are opened, never through a link, and without waiting on what is not one.
class CopyFolder {
  public:
    explicit CopyFolder(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.get() < 0)
            throw LogError("cannot open the log's folder " + path.string() + ": " +
                           std::strerror(errno));
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            const std::string name = entry.path().filename().string();
            names_.emplace(ascii_upper(name), name);
        }
    }

    // Up to `limit` bytes of the file named `name` into `bytes`; "" or what is wrong with it.
    std::string read(const std::string& name, size_t limit, std::string& bytes) const {
        const auto found = names_.find(name);
        if (found == names_.end()) return "is missing";
        struct stat st {};
        if (::fstatat(fd_.get(), found->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return "is missing";
        if (!S_ISREG(st.st_mode)) return "is not a regular file (" + kind(st) + "); not opened";
        FileDescriptor file(::openat(fd_.get(), found->second.c_str(),
                                     O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0) return "cannot be read";
        if (!S_ISREG(st.st_mode)) return "is not a regular file (" + kind(st) + "); not opened";
        try {
            bytes = read_at(file.get(), 0, limit);
        } catch (const LogError&) {
            return "cannot be read";
        }
        return "";
    }

  private:
    static std::string kind(const struct stat& st) {
        if (S_ISLNK(st.st_mode)) return "a link";
        if (S_ISDIR(st.st_mode)) return "a folder";
        if (S_ISFIFO(st.st_mode)) return "a pipe";
        if (S_ISSOCK(st.st_mode)) return "a socket";
        return "a device";
    }
    FileDescriptor fd_;
    std::map<std::string, std::string> names_;  // upper-cased name to the name as it is
};

// What a reading thread finds of a record for the checks, handed over as these bytes and then
// the digest and the message number they count.
struct RecordFindings {
    bool ambiguous = false;
    size_t text_lines = 0;
    size_t digest_size = 0, number_size = 0;
};

// The digest only of a record an entry of the handling record names (`named`: their offsets,
// sorted), the number only for the copies' check.
void find_checks(const LogStretch& s, std::span<const uint64_t> named, bool copies, Output& text) {
    RecordFindings found;
    found.ambiguous = s.record.ambiguous_fields;
    found.text_lines = s.record.text_lines;
    const std::string digest = std::binary_search(named.begin(), named.end(), s.offset)
                                   ? record_digest(s.bytes)
                                   : std::string();
    const std::string_view number =
        copies ? s.record.field<&MessageForm::message_number>() : std::string_view();
    found.digest_size = digest.size();
    found.number_size = number.size();
    text.raw(std::string_view(reinterpret_cast<const char*>(&found), sizeof found));
    // An empty view may have no bytes to point at: nothing is copied from it.
    if (!digest.empty()) text.raw(digest);
    if (!number.empty()) text.raw(number);
}

struct CopyCheck {
    size_t position = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    size_t text_lines = 0;
    std::string number;
};

// Each line of the handling record that is not an entry, and each entry whose record is not in
// the log as it was when the entry was written; returns how many.
size_t verify_handling(Output& out, const HandlingFile& handling,
                       const std::map<uint64_t, std::string>& digests) {
    size_t faults = 0;
    for (const std::string& problem : handling.problems) {
        ++faults;
        out.raw("the handling record ").text(handling.path).raw(", ").text(problem).raw("\n");
    }
    for (size_t k = 0; k < handling.entries.size(); ++k) {
        const HandlingEntry& e = handling.entries[k];
        const auto found = digests.find(e.record_offset);
        if (found != digests.end() && found->second == e.record_digest) continue;
        ++faults;
        out.raw("the handling record ").text(handling.path).raw(", entry ").number(k + 1);
        out.raw(" (").raw(handling_kind_word(e.kind)).raw(", message ").text(e.message_number);
        out.raw("): ");
        if (found == digests.end() || found->second.empty())
            out.raw("no record of the log starts at byte ").number(e.record_offset).raw("\n");
        else
            out.raw("the record at byte ")
                .number(e.record_offset)
                .raw(" is not the one it was written for\n");
    }
    return faults;
}

}  // namespace

int verify_command(CommandContext& context, Arguments args) {
    const bool copies = args.has("copies");
    Output& out = context.out;
    size_t records = 0, broken = 0, ambiguous = 0;
    uint64_t broken_bytes = 0, total = 0;
    std::map<std::string, CopyCheck> latest;
    // The handling record's entries are checked against the records they name.
    const HandlingFile handling = read_handling(context.log_path);
    std::map<uint64_t, std::string> digests;  // offset of a record an entry names: its digest
    for (const HandlingEntry& e : handling.entries) digests.emplace(e.record_offset, "");
    std::vector<uint64_t> named;
    for (const auto& entry : digests) named.push_back(entry.first);
    // What each record needs checked is found on the threads that read the log.
    // What it reads is its own, so no thread writes next to it while the others read it.
    const StretchRenderer renderer{Charset::Ascii, [named = std::span<const uint64_t>(named),
                                                    copies](const LogStretch& s, Output& text) {
                                       if (s.kind == LogStretch::Kind::Record)
                                           find_checks(s, named, copies, text);
                                   }};
    scan_log_rendered(
        open_log_for_reading(context.log_path), context.log_path, &renderer,
        [&](const LogStretch& s, size_t position, std::string_view findings) {
            total = s.offset + s.length;
            if (s.kind == LogStretch::Kind::Record) {
                ++records;
                RecordFindings found;
                std::memcpy(&found, findings.data(), sizeof found);
                const std::string_view digest = findings.substr(sizeof found, found.digest_size);
                if (found.digest_size > 0) digests[s.offset] = digest;
                if (found.ambiguous) {
                    ++ambiguous;
                    out.raw("bytes ").number(s.offset).raw(" to ").number(s.offset + s.length - 1);
                    out.raw(": record #").number(position);
                    out.raw(
                        " is whole, but a header line can be read more than one way (a field "
                        "holds a label)\n");
                }
                if (copies) {
                    std::string name(findings.substr(sizeof found + found.digest_size));
                    latest[name] = CopyCheck{position, s.offset, s.length, found.text_lines, name};
                }
                return;
            }
            ++broken;
            broken_bytes += s.length;
            out.raw("bytes ").number(s.offset).raw(" to ").number(s.offset + s.length - 1);
            out.raw(" (").number(s.length).raw(s.length == 1 ? " byte): " : " bytes): ");
            out.raw(kind_text(s));
            if (s.kind == LogStretch::Kind::Fragment) {
                out.raw(" (line ").number(s.failure.line).raw(": ").raw(s.failure.why).raw(")");
            }
            if (s.ambiguous)
                out.raw(
                    " (ambiguous: it could also be a record whose last field ends in a line of"
                    " \"=\", but a whole record starts on that line)");
            out.raw("\n");
        });

    size_t copy_faults = 0;
    if (copies) {
        const CopyFolder folder(std::filesystem::absolute(context.log_path).parent_path());
        FileDescriptor log = open_log_for_reading(context.log_path);
        for (const auto& entry : latest) {
            // Named apart: a lambda cannot take structured bindings in C++20.
            const std::string& number = entry.first;
            const CopyCheck& check = entry.second;
            const auto report = [&](const std::string& what) {
                ++copy_faults;
                out.raw("record #").number(check.position).raw(" (message ").text(number);
                out.raw("): ").text(what).raw("\n");
            };
            const CopyName name = copy_name(number);
            if (name.device) continue;  // written to a device, nothing to compare
            if (!name.refused.empty()) {
                report(name.refused);
                continue;
            }
            const std::string expected =
                copy_of(read_at(log.get(), check.offset, check.length), check.text_lines);
            std::string actual;
            const std::string fault = folder.read(name.name, expected.size() + 1, actual);
            if (!fault.empty()) {
                report("the copy " + number + " " + fault);
            } else if (actual != expected) {
                size_t at = 0;
                while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
                    ++at;
                report("the copy " + number + " differs from the record from byte " +
                       std::to_string(at) + " on");
            }
        }
    }
    const size_t handling_faults = verify_handling(out, handling, digests);
    if (broken == 0 && copy_faults == 0 && handling_faults == 0) {
        out.raw("the log is whole: ")
            .number(records)
            .raw(records == 1 ? " record, " : " records, ");
        out.number(total).raw(" bytes");
        if (copies) out.raw(", every copy as its record");
        out.raw("\n");
        if (!handling.entries.empty())
            out.raw("the handling record ")
                .text(handling.path)
                .raw(" is whole: ")
                .number(handling.entries.size())
                .raw(handling.entries.size() == 1 ? " entry" : " entries")
                .raw(", each tied to a record of the log\n");
        return 0;
    }
    out.number(records).raw(records == 1 ? " whole record, " : " whole records, ");
    out.number(broken).raw(broken == 1 ? " stretch" : " stretches").raw(" not whole (");
    out.number(broken_bytes).raw(broken_bytes == 1 ? " byte)" : " bytes)");
    if (copies)
        out.raw(", ")
            .number(copy_faults)
            .raw(copy_faults == 1 ? " copy" : " copies")
            .raw(" missing or different");
    if (handling_faults)
        out.raw(", ")
            .number(handling_faults)
            .raw(handling_faults == 1 ? " fault" : " faults")
            .raw(" in the handling record");
    out.raw("\n");
    (void)ambiguous;
    return 1;
}

}  // namespace novex
