// For the tests of what reads the log: messages written into the current folder as the editor's
// E command leaves them, without the editor. The bytes come from the record's formatter, the
// copy's name from the output channels' name rules, and the log is appended at its append point
// under its lock, as the channels open it. The editor's tests hold this writer to the editor's
// own, file by file and byte by byte.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/dos_names.h"
#include "console/error_codes.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/log_file_rules.h"
#include "record/message_record.h"

namespace novex::testing {

// Writes `bytes` to the DOS file `name`: a copy (Output) replaces what the file held, the log
// (Append) gets them at its append point. Throws when the name is no disk file or a step fails.
inline void write_dos_file(DosFileSystem& dos, const std::string& name, OpenMode mode,
                           const std::string& bytes) {
    const auto check = [&](ErrorCode e, const char* step) {
        if (e != ErrorCode::None)
            throw std::runtime_error("cannot " + std::string(step) + " " + name + ": " +
                                     error_text(e));
    };
    const NormalisedName normalised = normalise_name(name, dos);
    check(normalised.error, "name");
    if (normalised.is_device) throw std::runtime_error(name + " names a device, not a file");
    std::unique_ptr<File> file;
    check(dos.open(normalised.full_path, mode, file), "open");
    if (mode == OpenMode::Append) {
        uint64_t size = 0;
        check(file->size(size), "measure");
        const uint64_t start = append_tail_start(size);
        std::string tail;
        check(file->read_at(start, static_cast<size_t>(size - start), tail), "read");
        check(file->seek(append_point(size, tail)), "seek");
    } else {
        check(file->truncate_to_zero(), "empty");
    }
    check(file->write(bytes), "write");
    check(file->sync(), "sync");
    check(file->close(), "close");
}

// Each form in turn: its copy, named by its message number, and its record appended to
// NOVEX.TXT.
inline void write_messages(const std::vector<MessageForm>& forms) {
    for (const MessageForm& form : forms) {
        DosFileSystem dos;
        write_dos_file(dos, form.message_number, OpenMode::Output,
                       format_message_record(form, RecordTarget::Copy));
        write_dos_file(dos, "NOVEX.TXT", OpenMode::Append, format_message_record(form));
    }
}

}  // namespace novex::testing
