// The ledger file, read whole under its lock and written anew through a synced temporary file.
#include "log/commands/winlink_ledger.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log/reader/log_error.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_sync.h"
#include "platform/write_fully.h"

namespace novex {

namespace {

constexpr size_t ledger_limit = 64 << 20;

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw LogError(what + " " + path + ": " + std::strerror(error));
}

bool is_digest(std::string_view s) {
    if (s.size() != 16) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A message number as the ledger's reader sees it: one word, control characters and blanks
// shown as "?" so that the line stays one line of four fields.
std::string printable(std::string_view number) {
    std::string out;
    for (char c : number) {
        const auto u = static_cast<unsigned char>(c);
        out += u <= ' ' || u == 0x7F ? '?' : c;
    }
    return out;
}

std::string line_of(const LedgerEntry& e) {
    return e.digest + " " + e.when + " " + printable(e.call) + " NR " + printable(e.message_number);
}

}  // namespace

std::string winlink_ledger_path() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/novex/winlink-sent";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else if (const passwd* entry = ::getpwuid(::getuid());
               entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        home = entry->pw_dir;
    } else {
        throw LogError("no home folder for the list of messages handed to pat (set HOME)");
    }
    return (home == "/" ? "" : home) + "/.config/novex/winlink-sent";
}

WinlinkLedger::WinlinkLedger(std::string path, int lock_timeout_ms) : path_(std::move(path)) {
    if (const int error = create_parent_folders(path_); error != 0)
        fail("cannot create the folders of", path_, error);
    const std::string lock_path = path_ + ".lock";
    lock_ =
        FileDescriptor(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (lock_.get() < 0) fail("cannot open", lock_path, errno);
    const LockResult lock = lock_file(lock_.get(), lock_timeout_ms);
    if (lock.state == LockState::Failed) fail("cannot lock", lock_path, lock.error);
    if (lock.state != LockState::Locked)
        throw LogError("another hand-off to pat holds " + lock_path + "; try again later");

    FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT) return;
        fail("cannot read", path_, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail("cannot read", path_, errno);
    if (static_cast<uint64_t>(st.st_size) > ledger_limit) fail("cannot read", path_, EFBIG);
    const std::string read = read_at(fd.get(), 0, static_cast<uint64_t>(st.st_size));
    const std::string* bytes = &read;
    size_t start = 0;
    while (start < bytes->size()) {
        const size_t end = std::min(bytes->find('\n', start), bytes->size());
        const std::string line = bytes->substr(start, end - start);
        start = end + 1;
        lines_.push_back(line);
        LedgerEntry e;
        size_t at = 0;
        std::string* fields[] = {&e.digest, &e.when, &e.call};
        bool whole = true;
        for (std::string* field : fields) {
            const size_t blank = line.find(' ', at);
            if (blank == std::string::npos) {
                whole = false;
                break;
            }
            *field = line.substr(at, blank - at);
            at = blank + 1;
        }
        if (!whole || !is_digest(e.digest) || line.compare(at, 3, "NR ") != 0) continue;
        e.message_number = line.substr(at + 3);
        entries_.push_back(std::move(e));
    }
}

WinlinkLedger::~WinlinkLedger() {
    if (lock_.get() >= 0) unlock_file(lock_.get());
}

const LedgerEntry* WinlinkLedger::find(std::string_view digest) const {
    for (const LedgerEntry& e : entries_) {
        if (e.digest == digest) return &e;
    }
    return nullptr;
}

void WinlinkLedger::add(LedgerEntry entry) {
    std::string bytes;
    for (const std::string& line : lines_) bytes.append(line).append("\n");
    const std::string line = line_of(entry);
    bytes.append(line).append("\n");

    const std::string temporary = path_ + ".new";
    FileDescriptor fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd.get() < 0) fail("cannot write", temporary, errno);
    if (int error = write_fully(fd.get(), bytes); error != 0 || ::fsync(fd.get()) != 0) {
        if (error == 0) error = errno;
        ::unlink(temporary.c_str());
        fail("cannot write", temporary, error);
    }
    if (::close(fd.release()) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot write", temporary, error);
    }
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot replace", path_, error);
    }
    if (const int error = sync_parent_folder(path_); error != 0) fail("cannot sync", path_, error);
    lines_.push_back(line);
    entries_.push_back(std::move(entry));
}

}  // namespace novex
