// The log's append under its lock, and the message copy beside it.
#include "log/commands/log_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "log/commands/copy_name.h"
#include "log/commands/whole_file.h"
#include "log/reader/log_error.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_sync.h"
#include "platform/files/log_file_rules.h"
#include "platform/text_encoding.h"
#include "platform/write_fully.h"
#include "record/message_record.h"

namespace novex {

namespace {

[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw LogError(what + ": " + std::strerror(error));
}

int pwrite_all(int fd, std::string_view bytes, uint64_t offset) {
    return write_fully_at(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

}  // namespace

LockedLog::LockedLog(const std::string& log_path) : path_(log_path) {
    // A log replaced, removed or renamed while its lock was waited for is opened again, so that
    // the record goes where the log's name is.
    fd_ = open_locked_for_writing(path_, "the log");
}

uint64_t LockedLog::append(std::string_view record) {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) fail("cannot look at the log " + path_);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t tail_start = append_tail_start(size);
    const std::string tail = read_at(fd_.get(), tail_start, size - tail_start);
    const uint64_t at = append_point(size, tail);
    int error = pwrite_all(fd_.get(), record, at);
    // A record shorter than the end-of-file tail it went over leaves the rest of that tail.
    if (error == 0 && at + record.size() < size &&
        ::ftruncate(fd_.get(), static_cast<off_t>(at + record.size())) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd_.get()) != 0) error = errno;
    if (error != 0) {
        // No part of the record stays: the log cut back to where it went, its old tail put back.
        if (::ftruncate(fd_.get(), static_cast<off_t>(at)) == 0) {
            const std::string_view old = std::string_view(tail).substr(at - tail_start);
            (void)pwrite_all(fd_.get(), old, at);
            (void)::fsync(fd_.get());
        }
        fail("cannot write the log " + path_, error);
    }
    return at;
}

std::string copy_fault(const std::string& message_number) {
    const CopyName name = copy_name(message_number);
    if (name.device) return "its message number " + message_number + " names a device";
    if (!name.refused.empty())
        return "its message number " + message_number +
               " is not a name the editor writes a copy under in the log's folder";
    return {};
}

void write_message_copy(const std::string& log_path, const MessageForm& form) {
    if (const std::string fault = copy_fault(form.message_number); !fault.empty())
        throw LogError(fault);
    const std::string wanted = copy_name(form.message_number).name;
    const std::filesystem::path folder = std::filesystem::absolute(log_path).parent_path();
    std::filesystem::path path = folder / wanted;
    std::error_code ignored;
    for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        if (ascii_upper(it->path().filename().string()) == wanted) {
            path = it->path();
            break;
        }
    }
    write_file_atomically(path.string(), format_message_record(form, RecordTarget::Copy));
}

}  // namespace novex
