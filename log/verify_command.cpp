// verify: the log read whole; every stretch that is not a whole record reported with its byte
// offsets, and with --copies every message copy checked against the latest record with its
// number (an earlier record with the same number has had its copy replaced on purpose).
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "log/commands.h"
#include "log/log_error.h"
#include "log/log_file.h"
#include "platform/files/dos_file_system.h"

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

struct CopyCheck {
    size_t position = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    size_t text_lines = 0;
    std::string number;
};

}  // namespace

int verify_command(CommandContext& context, Arguments args) {
    bool copies = false;
    for (const std::string& arg : args) {
        if (arg == "--copies" && !copies) {
            copies = true;
        } else {
            bad_argument("verify", arg);
        }
    }
    Output& out = context.out;
    size_t records = 0, broken = 0, ambiguous = 0;
    uint64_t broken_bytes = 0, total = 0;
    std::map<std::string, CopyCheck> latest;
    scan_log(context.log_path, [&](const LogStretch& s, size_t position) {
        total = s.offset + s.length;
        if (s.kind == LogStretch::Kind::Record) {
            ++records;
            if (s.record.ambiguous_fields) {
                ++ambiguous;
                out.raw("bytes ").number(s.offset).raw(" to ").number(s.offset + s.length - 1);
                out.raw(": record #").number(position);
                out.raw(
                    " is whole, but a header line can be read more than one way (a field holds a "
                    "label)\n");
            }
            if (copies) {
                std::string name = s.record.form.message_number;
                latest[name] = CopyCheck{position, s.offset, s.length, s.record.text_lines, name};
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
        // The copies sit where the editor wrote them: beside the log, named by the number.
        const std::filesystem::path folder =
            std::filesystem::absolute(context.log_path).parent_path();
        FileDescriptor log = open_log_for_reading(context.log_path);
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        for (const auto& entry : latest) {
            // Named apart: a lambda cannot take structured bindings in C++20.
            const std::string& number = entry.first;
            const CopyCheck& check = entry.second;
            const auto report = [&](const std::string& what) {
                ++copy_faults;
                out.raw("record #").number(check.position).raw(" (message ").text(number);
                out.raw("): ").text(what).raw("\n");
            };
            const size_t slash = number.find_last_of("\\/:");
            const std::string last = slash == std::string::npos ? number : number.substr(slash + 1);
            if (reserved_device_of(last)) continue;  // written to a device, nothing to compare
            bool found = false;
            const std::string path = resolve_dos_path(number, found);
            if (!found || path.empty()) {
                report("the copy " + number + " is missing");
                continue;
            }
            const std::string expected =
                copy_of(read_at(log.get(), check.offset, check.length), check.text_lines);
            const std::optional<std::string> actual = read_small_file(path, expected.size() + 1);
            if (!actual) {
                report("the copy " + number + " cannot be read");
            } else if (*actual != expected) {
                size_t at = 0;
                while (at < actual->size() && at < expected.size() && (*actual)[at] == expected[at])
                    ++at;
                report("the copy " + number + " differs from the record from byte " +
                       std::to_string(at) + " on");
            }
        }
        std::filesystem::current_path(here);
    }

    if (broken == 0 && copy_faults == 0) {
        out.raw("the log is whole: ")
            .number(records)
            .raw(records == 1 ? " record, " : " records, ");
        out.number(total).raw(" bytes");
        if (copies) out.raw(", every copy as its record");
        out.raw("\n");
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
    out.raw("\n");
    (void)ambiguous;
    return 1;
}

}  // namespace novex
