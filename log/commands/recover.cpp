// The journal, its reading, and the move itself.
#include "log/commands/recover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "log/reader/log_error.h"
#include "log/reader/log_file.h"
#include "log/reader/log_scanner.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_sync.h"
#include "platform/files/log_file_rules.h"
#include "platform/files/rescue_file.h"
#include "platform/write_fully.h"

namespace novex {

namespace {

// Version 1 moved the rescue file's bytes from `skip` on as they stood; version 2 names the
// bytes it moves, which leave out the marks and the marked records found in the log already.
constexpr std::string_view journal_magic_v1 = "NOVEX-RECOVER 1\n";
constexpr std::string_view journal_magic = "NOVEX-RECOVER 2\n";

[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw LogError(what + ": " + std::strerror(error));
}

uint64_t size_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail("cannot look at a file");
    return static_cast<uint64_t>(st.st_size);
}

std::string read_whole(int fd) {
    return read_at(fd, 0, size_of(fd));
}

void write_at(int fd, std::string_view bytes, uint64_t offset, const std::string& what) {
    if (const int error = write_fully_at(fd, bytes, offset)) fail(what, error);
}

void sync(int fd, const std::string& what) {
    if (::fsync(fd) != 0) fail(what);
}

struct Journal {
    std::string log_path;
    uint64_t skip = 0;      // bytes of `content` in the log before this move
    uint64_t offset = 0;    // where in the log the rest is written
    uint64_t log_size = 0;  // the log's size before
    std::string tail;       // the log's bytes from `offset` to `log_size`
    std::string content;    // the rescue file's bytes
    std::string moving;     // what is written at `offset`: the records not in the log yet
    // For each record of `moving`: where it ends there, and where it ends in `content` (the
    // mark and any records before it that were found in the log already included).
    std::vector<std::pair<uint64_t, uint64_t>> ends;
    bool legacy = false;  // version 1: `ends` to be worked out from the content's records
};

// The log as it was before the bytes from `offset` on were written: cut there, and the journal's
// old bytes from there put back. Best effort: the failure that brought us here is the one
// reported, and the journal lets the next recover finish.
void cut_back(int log_fd, uint64_t offset, const Journal& j) {
    if (::ftruncate(log_fd, static_cast<off_t>(offset)) != 0) return;
    if (offset >= j.offset && offset - j.offset < j.tail.size()) {
        const std::string_view old = std::string_view(j.tail).substr(offset - j.offset);
        if (write_fully_at(log_fd, old, offset) != 0) return;
    }
    (void)::fsync(log_fd);
}

std::string encode(const Journal& j) {
    std::string out(journal_magic);
    out += j.log_path + "\n";
    for (uint64_t n :
         {j.skip, j.offset, j.log_size, uint64_t{j.tail.size()}, uint64_t{j.content.size()},
          uint64_t{j.moving.size()}, uint64_t{j.ends.size()}})
        out += std::to_string(n) + "\n";
    for (const auto& [in_moving, in_content] : j.ends)
        out += std::to_string(in_moving) + " " + std::to_string(in_content) + "\n";
    return out + j.tail + j.content + j.moving;
}

// A decimal number ending in `end`, taken off the front of `bytes`.
std::optional<uint64_t> take_number(std::string_view& bytes, char end) {
    const size_t stop = bytes.find(end);
    if (stop == std::string_view::npos || stop == 0 || stop > 19) return std::nullopt;
    uint64_t n = 0;
    for (char c : bytes.substr(0, stop)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    bytes.remove_prefix(stop + 1);
    return n;
}

std::optional<Journal> decode(std::string_view bytes) {
    Journal j;
    j.legacy = bytes.starts_with(journal_magic_v1);
    if (!j.legacy && !bytes.starts_with(journal_magic)) return std::nullopt;
    bytes.remove_prefix(journal_magic.size());
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    j.log_path = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    uint64_t numbers[7] = {};
    for (size_t k = 0; k < (j.legacy ? 5 : 7); ++k) {
        const std::optional<uint64_t> n = take_number(bytes, '\n');
        if (!n) return std::nullopt;
        numbers[k] = *n;
    }
    j.skip = numbers[0];
    j.offset = numbers[1];
    j.log_size = numbers[2];
    if (numbers[6] > bytes.size()) return std::nullopt;
    for (uint64_t k = 0; k < numbers[6]; ++k) {
        const std::optional<uint64_t> in_moving = take_number(bytes, ' ');
        const std::optional<uint64_t> in_content = in_moving ? take_number(bytes, '\n') : in_moving;
        if (!in_content || *in_moving > numbers[5] || *in_content > numbers[4]) return std::nullopt;
        j.ends.emplace_back(*in_moving, *in_content);
    }
    if (bytes.size() != numbers[3] + numbers[4] + numbers[5] || j.skip > numbers[4])
        return std::nullopt;
    j.tail = bytes.substr(0, numbers[3]);
    j.content = bytes.substr(numbers[3], numbers[4]);
    j.moving =
        j.legacy ? j.content.substr(j.skip) : std::string(bytes.substr(numbers[3] + numbers[4]));
    return j;
}

std::optional<Journal> read_journal(const std::string& path) {
    const std::optional<std::string> bytes = read_small_file(path, size_t{1} << 30);
    if (!bytes) {
        if (errno == ENOENT) return std::nullopt;
        fail("cannot read " + path);
    }
    std::optional<Journal> j = decode(*bytes);
    if (!j)
        throw LogError("the journal " + path +
                       " of an earlier recover is damaged; look at it and remove it");
    return j;
}

void write_journal(const std::string& path, const Journal& j) {
    const std::string temporary = path + ".new";
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) fail("cannot write " + temporary);
    write_at(fd.get(), encode(j), 0, "cannot write " + temporary);
    sync(fd.get(), "cannot sync " + temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot rename " + temporary);
    sync_parent_folder(path);
}

void remove_journal(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + path);
    sync_parent_folder(path);
}

// What the journal says of the present files: how far into the rescue file's `content` every
// record is in the log, or nullopt when the move it describes is complete (the rescue file was
// cut). With `repair`, what an interrupted write left of a record in the log, with nothing after
// it, is taken out again (the log's old bytes from the journal put back when no record got in
// whole).
std::optional<uint64_t> resolve(const Journal& j, std::string_view content, int log_fd,
                                bool repair) {
    if (!content.starts_with(j.content)) return std::nullopt;
    const std::string_view moving = j.moving;
    const uint64_t size = size_of(log_fd);
    if (size < j.offset) return j.skip;
    const std::string now = read_at(log_fd, j.offset, size - j.offset);
    size_t common = 0;
    while (common < now.size() && common < moving.size() && now[common] == moving[common]) ++common;
    if (common == moving.size()) return j.content.size();
    // The whole records among the bytes that got there.
    uint64_t whole = 0;
    uint64_t dealt_with = j.skip;
    for (const auto& [in_moving, in_content] : j.ends) {
        if (in_moving <= common) {
            whole = in_moving;
            dealt_with = in_content;
        }
    }
    if (!repair) return dealt_with;
    // Ours alone: the records' first k bytes, then the old bytes from the journal (if any
    // were left beyond k), and nothing else.
    for (size_t k = common + 1; k-- > whole;) {
        const std::string_view rest = std::string_view(now).substr(k);
        const bool ours =
            k < j.tail.size() ? rest == std::string_view(j.tail).substr(k) : rest.empty();
        if (!ours) continue;
        if (whole < j.tail.size()) {
            write_at(log_fd, std::string_view(j.tail).substr(whole), j.offset + whole,
                     "cannot put the log back");
            if (::ftruncate(log_fd, static_cast<off_t>(j.log_size)) != 0)
                fail("cannot put the log back");
        } else if (::ftruncate(log_fd, static_cast<off_t>(j.offset + whole)) != 0) {
            fail("cannot put the log back");
        }
        sync(log_fd, "cannot sync the log");
        break;
    }
    return dealt_with;
}

// Takes the lock on `fd`, as the editor takes it. A lock this process holds already is no lock
// of this call's own: the file is refused.
void lock_or_fail(int fd, const std::string& path, const std::string& what) {
    const LockResult lock = lock_file(fd, lock_wait_ms);
    if (lock.state == LockState::TimedOut)
        throw LogError(what + " " + path + " stays locked by another program; try again later");
    if (lock.state == LockState::HeldHere)
        throw LogError(what + " " + path + " is open here already; nothing was moved");
    if (lock.state != LockState::Locked) fail("cannot lock " + what + " " + path, lock.error);
}

// `create`: a missing file is created as the editor creates the log (mode 0666 less the umask,
// its name made to last by syncing the folder).
// A file replaced, removed or renamed while its lock was waited for (the DOS shell's COPY, DEL
// and REN hold the same lock) is let go and the name opened again.
FileDescriptor open_locked(const std::string& path, const std::string& what, bool create = false) {
    for (;;) {
        struct stat st {};
        const bool existed = ::stat(path.c_str(), &st) == 0;
        FileDescriptor fd(
            ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0), 0666));
        if (fd.get() < 0) fail("cannot open " + what + " " + path);
        if (create && !existed) sync_parent_folder(path);
        lock_or_fail(fd.get(), path, what);
        if (still_named(fd.get(), path.c_str())) return fd;
        unlock_file(fd.get());
    }
}

// The rescue file opened by the rules every program keeps (platform/files/rescue_file.h);
// -1 when it is missing. A rescue file that breaks them, or that is the log, is refused.
FileDescriptor open_rescue(const std::string& path, bool for_update,
                           const std::string& log_path = {}) {
    RescueFileOpen opened = open_rescue_file(path, for_update, log_path);
    if (opened.fd < 0 && opened.error != ENOENT)
        throw LogError("the rescue file " + path + " is refused: " + opened.why);
    return FileDescriptor(opened.fd);
}

// A record of the rescue file, after the mark line that the editor put before it when the
// record may be in the log already.
struct RescueItem {
    uint64_t record_start = 0;  // where the record starts in the content (after its mark)
    uint64_t end = 0;           // where it ends
    std::optional<RescueMark> mark;
};

struct RescueContent {
    std::vector<LogRecord> records;
    std::vector<RescueItem> items;  // one for each record
    std::vector<std::string> problems;
};

RescueContent parse_content(int fd) {
    if (::lseek(fd, 0, SEEK_SET) < 0) fail("cannot read the rescue file");
    RescueContent c;
    const auto problem = [&c](uint64_t offset, uint64_t length) {
        c.problems.push_back("bytes " + std::to_string(offset) + " to " +
                             std::to_string(offset + length - 1) + " are not a whole record");
    };
    // A mark line counts only when a record follows it.
    std::optional<RescueMark> mark;
    uint64_t mark_offset = 0, mark_length = 0;
    LogScanner scanner(fd);
    LogStretch s;
    while (scanner.next(s)) {
        if (s.kind == LogStretch::Kind::Record) {
            c.records.push_back(s.record);
            c.items.push_back({s.offset, s.offset + s.length, std::move(mark)});
            mark.reset();
            continue;
        }
        if (mark) problem(mark_offset, mark_length);
        mark = s.length <= 128 ? parse_rescue_mark(read_at(fd, s.offset, s.length)) : std::nullopt;
        mark_offset = s.offset;
        mark_length = s.length;
        if (!mark) problem(s.offset, s.length);
    }
    if (mark) problem(mark_offset, mark_length);
    if (scanner.error()) fail("cannot read the rescue file", scanner.error());
    return c;
}

// A journal of the first version moved the content from `skip` on as it stood.
void fill_legacy_ends(Journal& j, const RescueContent& c) {
    if (!j.legacy) return;
    j.ends.clear();
    for (const RescueItem& item : c.items) {
        if (item.end > j.skip && item.end <= j.content.size())
            j.ends.emplace_back(item.end - j.skip, item.end);
    }
}

std::string absolute(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ignored);
    return canonical.empty() ? path : canonical.string();
}

// One record into the log at `offset`, in one write as the editor writes it; when it fails the
// log is cut back to what it was before the record (the journal's old bytes put back where the
// record went over them), so that no part of a record stays behind.
void write_record(int log_fd, std::string_view record, uint64_t offset, const Journal& j) {
    if (const int error = write_fully_at(log_fd, record, offset)) {
        cut_back(log_fd, offset, j);
        fail("cannot write the log", error);
    }
}

uint64_t append_position(int fd, uint64_t size) {
    const uint64_t start = append_tail_start(size);
    return append_point(size, read_at(fd, start, size - start));
}

}  // namespace

std::string recover_journal_path(const std::string& rescue_path) {
    return rescue_path + ".recovering";
}

RescuedMessages read_rescued(const std::string& rescue_path) {
    RescuedMessages out;
    FileDescriptor fd = open_rescue(rescue_path, false);
    if (fd.get() < 0) return out;
    RescueContent c = parse_content(fd.get());
    out.problems = std::move(c.problems);
    uint64_t in_log = 0;
    if (std::optional<Journal> j = read_journal(recover_journal_path(rescue_path))) {
        fill_legacy_ends(*j, c);
        FileDescriptor log(::open(j->log_path.c_str(), O_RDONLY | O_CLOEXEC));
        if (log.get() >= 0)
            in_log = resolve(*j, read_whole(fd.get()), log.get(), false).value_or(0);
    }
    for (size_t k = 0; k < c.records.size(); ++k) {
        if (c.items[k].end <= in_log) continue;
        out.records.push_back(std::move(c.records[k]));
        out.marked_at.push_back(c.items[k].mark ? std::optional(c.items[k].mark->offset)
                                                : std::nullopt);
    }
    return out;
}

size_t recover_rescued(const std::string& log_path, const std::string& rescue_path,
                       const RecoverHooks& hooks) {
    const auto step = [&](RecoverStep s) {
        if (hooks.at_step) hooks.at_step(s);
    };
    const std::string journal_path = recover_journal_path(rescue_path);
    {
        struct stat st {};
        if (::stat(rescue_path.c_str(), &st) != 0 && errno == ENOENT &&
            ::stat(journal_path.c_str(), &st) != 0)
            return 0;
    }
    const std::string log_name = absolute(log_path);
    FileDescriptor rescue = open_rescue(rescue_path, true, log_name);
    if (rescue.get() < 0) fail("cannot open the rescue file " + rescue_path, ENOENT);
    lock_or_fail(rescue.get(), rescue_path, "the rescue file");
    std::optional<Journal> journal = read_journal(journal_path);
    if (journal && journal->log_path != log_name)
        throw LogError("an earlier recover into " + journal->log_path +
                       " was interrupted; finish it with: novex-log --log " + journal->log_path +
                       " recover");
    FileDescriptor log = open_locked(log_name, "the log", true);
    step(RecoverStep::Locked);

    const std::string content = read_whole(rescue.get());
    const RescueContent parsed = parse_content(rescue.get());
    if (!parsed.problems.empty()) {
        std::string list;
        for (const std::string& p : parsed.problems) list += "\n  " + p;
        throw LogError("the rescue file " + rescue_path +
                       " holds more than whole records; nothing was moved:" + list);
    }

    uint64_t in_log = 0;
    if (journal) {
        fill_legacy_ends(*journal, parsed);
        const std::optional<uint64_t> resolved = resolve(*journal, content, log.get(), true);
        if (!resolved) remove_journal(journal_path);
        in_log = resolved.value_or(0);
    }
    // What goes into the log: each record not moved yet, without its mark, unless the mark
    // says where it stands in this log and it is there whole (its write failed after it got in).
    Journal j;
    for (const RescueItem& item : parsed.items) {
        if (item.end <= in_log) continue;
        const std::string_view record =
            std::string_view(content).substr(item.record_start, item.end - item.record_start);
        if (item.mark && marked_record_in_log(*item.mark, log.get(), record)) continue;
        j.moving += record;
        j.ends.emplace_back(j.moving.size(), item.end);
    }
    size_t appended = 0;
    if (!j.moving.empty()) {
        j.log_path = log_name;
        j.skip = in_log;
        j.log_size = size_of(log.get());
        j.offset = append_position(log.get(), j.log_size);
        j.tail = read_at(log.get(), j.offset, j.log_size - j.offset);
        j.content = content;
        write_journal(journal_path, j);
        step(RecoverStep::JournalWritten);

        // Record by record, each in one write: a kill at any moment leaves whole records only,
        // and the journal says which of them got in.
        uint64_t start = 0;
        for (const auto& [in_moving, in_content] : j.ends) {
            const std::string_view record =
                std::string_view(j.moving).substr(start, in_moving - start);
            write_record(log.get(), record, j.offset + start, j);
            start = in_moving;
            if (++appended == 1) step(RecoverStep::LogPartlyWritten);
        }
        const uint64_t end = j.offset + j.moving.size();
        if (end < j.log_size && ::ftruncate(log.get(), static_cast<off_t>(end)) != 0)
            fail("cannot write the log");
        if (::fsync(log.get()) != 0) {
            const int error = errno;
            cut_back(log.get(), j.offset, j);
            fail("cannot sync the log", error);
        }
        step(RecoverStep::LogWritten);
    }
    if (!content.empty()) {
        if (::ftruncate(rescue.get(), 0) != 0) fail("cannot empty the rescue file");
        sync(rescue.get(), "cannot sync the rescue file");
    }
    step(RecoverStep::RescueCut);
    remove_journal(journal_path);
    step(RecoverStep::Done);
    return appended;
}

}  // namespace novex
