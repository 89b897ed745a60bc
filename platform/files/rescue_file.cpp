#include "platform/files/rescue_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/files/file_lock.h"
#include "platform/write_fully.h"

namespace novex {

namespace {

// --- Fixed-size text, for the async-signal-safe part ---------------------------------------

constexpr size_t path_capacity = 4096;

struct Path {
    char text[path_capacity + 100] = {};
    size_t length = 0;
    bool cut = false;  // something did not fit: the path is not to be used

    void add(const char* s) { add(s, std::strlen(s)); }
    void add(const char* s, size_t n) {
        if (length + n >= path_capacity) {
            cut = true;
            return;
        }
        std::memcpy(text + length, s, n);
        length += n;
        text[length] = '\0';
    }
    void add_number(unsigned long long v, int width = 0) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n < width) digits[n++] = '0';
        while (n > 0) add(&digits[--n], 1);
    }
};

void copy_text(char* to, size_t capacity, const char* from) {
    const size_t n = std::min(std::strlen(from), capacity - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The texts of errno values: strerrordesc_np reads a fixed table (no locale, no allocation).
const char* error_text(int error) {
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "Unknown error";
}

// --- Places, worked out at start --------------------------------------------------------------

Path rescue_place;     // the rescue file; empty when no home folder is known
Path temporary_place;  // $TMPDIR, else /tmp
std::atomic<bool> prepared{false};

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return {};
}

// --- The steps, each async-signal-safe -------------------------------------------------------

int sync_folder_fd(int dfd) {
    // Some file systems cannot sync a folder (EINVAL); nothing more can be done there.
    if (::fsync(dfd) != 0 && errno != EINVAL) return errno;
    return 0;
}

int sync_folder(const char* folder) {
    const int dfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    const int error = sync_folder_fd(dfd);
    ::close(dfd);
    return error;
}

// Creates the missing folders above the last '/' of `path`, mode 0700, each synced into its
// parent. Returns errno.
int create_folders(const char* path) {
    char folder[path_capacity];
    const size_t length = std::strlen(path);
    if (length >= path_capacity) return ENAMETOOLONG;
    for (size_t slash = 1; slash < length; ++slash) {
        if (path[slash] != '/') continue;
        std::memcpy(folder, path, slash);
        folder[slash] = '\0';
        if (::mkdir(folder, 0700) == 0) {
            char parent[path_capacity];
            const char* last = std::strrchr(folder, '/');
            const size_t p = last == folder ? 1 : static_cast<size_t>(last - folder);
            std::memcpy(parent, folder, p);
            parent[p] = '\0';
            if (const int error = sync_folder(parent); error != 0) return error;
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

// The whole-file lock of file_lock.h, tried every 20 ms for up to `wait_ms`.
int lock_briefly(int fd, int wait_ms) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    for (int waited = 0;; waited += 20) {
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return errno;
        if (waited >= wait_ms) return ETIMEDOUT;
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void unlock(int fd) {
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &whole);
}

struct Refusal {
    int error = 0;
    const char* why = nullptr;  // a text of its own where errno has none that fits
};

const char* why_of(const Refusal& r) {
    return r.why != nullptr ? r.why : error_text(r.error);
}

// The rescue file as it is opened, its folder and the file itself.
struct Opened {
    int fd = -1;
    int folder = -1;
    bool created = false;
};

enum class Access : unsigned char { Read, Append, Update };

// Files the rescue file must never be: the logs this process has written to.
constexpr int log_slots = 8;
std::atomic<unsigned long long> log_devices[log_slots];
std::atomic<unsigned long long> log_inodes[log_slots];

// Whether the file open on `fd` is a log noted here or a file this process holds locked (a
// note of a lock is stale when nobody holds the writers' mark any more).
bool is_a_log(int fd, const struct stat& st) {
    for (int k = 0; k < log_slots; ++k) {
        if (log_inodes[k].load() == st.st_ino && log_devices[k].load() == st.st_dev &&
            st.st_ino != 0)
            return true;
    }
    if (!held_locked_here(st.st_dev, st.st_ino)) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = lock_mark_offset;
    probe.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

void close_opened(Opened& o) {
    if (o.fd >= 0) ::close(o.fd);
    if (o.folder >= 0) ::close(o.folder);
    o = Opened{};
}

// Opens the rescue file at `path` by the rules of the header; on a refusal nothing stays open
// and nothing was changed.
Refusal open_rescue(const char* path, Access access, Opened& out) {
    out = Opened{};
    if (path[0] == '\0') return {ENOENT, "no home folder"};
    if (access == Access::Append) {
        if (const int error = create_folders(path); error != 0) return {error};
    }
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return {EINVAL, "not a full path"};
    char folder[path_capacity];
    const size_t f = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (f >= path_capacity) return {ENAMETOOLONG};
    std::memcpy(folder, path, f);
    folder[f] = '\0';
    const char* name = slash + 1;

    out.folder = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out.folder < 0) return {errno};
    struct stat st {};
    Refusal refusal;
    if (::fstat(out.folder, &st) != 0) {
        refusal = {errno};
    } else if (st.st_uid != ::geteuid()) {
        refusal = {EPERM, "its folder belongs to another user"};
    } else if ((st.st_mode & 022) != 0) {
        refusal = {EPERM, "its folder can be written by other users"};
    }
    if (refusal.error != 0) {
        close_opened(out);
        return refusal;
    }

    // O_NONBLOCK: a FIFO put in its place must not hold the program up at the open.
    const int flags = (access == Access::Read     ? O_RDONLY
                       : access == Access::Append ? O_WRONLY | O_APPEND
                                                  : O_RDWR) |
                      O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    out.fd = ::openat(out.folder, name, flags);
    if (out.fd < 0 && errno == ENOENT && access == Access::Append) {
        out.fd = ::openat(out.folder, name, flags | O_CREAT | O_EXCL, 0600);
        out.created = out.fd >= 0;
        // Another writer created it first: open theirs.
        if (out.fd < 0 && errno == EEXIST) out.fd = ::openat(out.folder, name, flags);
    }
    if (out.fd < 0) {
        // A link (O_NOFOLLOW), a FIFO nobody reads, a folder: nothing the record may go into.
        refusal = {errno};
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR) refusal.why = "not a regular file";
        close_opened(out);
        return refusal;
    }
    if (::fstat(out.fd, &st) != 0) {
        refusal = {errno};
    } else if (!S_ISREG(st.st_mode)) {
        refusal = {EINVAL, "not a regular file"};
    } else if (st.st_uid != ::geteuid()) {
        refusal = {EPERM, "it belongs to another user"};
    } else if (st.st_nlink != 1) {
        // Another name of the same file could be the log, or a file of anyone's choosing.
        refusal = {EPERM, "it has more than one name (a hard link)"};
    } else if (is_a_log(out.fd, st)) {
        refusal = {EPERM, "it is the log itself"};
    } else if ((st.st_mode & 07777) != 0600 && ::fchmod(out.fd, 0600) != 0) {
        refusal = {errno};
    }
    if (refusal.error != 0) {
        // A file just made and refused all the same (it cannot be) is not left behind.
        if (out.created) ::unlinkat(out.folder, name, 0);
        close_opened(out);
    }
    return refusal;
}

// Appends to the rescue file at `path`, whole or not at all.
Refusal append_rescue(const char* path, const char* bytes, size_t n, int wait_ms) {
    Opened o;
    Refusal refusal = open_rescue(path, Access::Append, o);
    if (refusal.error != 0) return refusal;
    const int fd = o.fd;
    if (const int lock_error = lock_briefly(fd, wait_ms); lock_error != 0) {
        refusal = {lock_error, lock_error == ETIMEDOUT ? "locked by another program" : nullptr};
    } else {
        // The end found under the lock: every other writer appends only while holding it.
        struct stat locked {};
        int error = ::fstat(fd, &locked) != 0 ? errno : 0;
        if (error == 0) error = write_fully(fd, bytes, n);
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        // Whole or not at all: the part that reached the file goes again.
        if (error != 0 && ::ftruncate(fd, locked.st_size) == 0) ::fsync(fd);
        unlock(fd);
        refusal = {error};
    }
    if (::close(fd) != 0 && refusal.error == 0 && errno != EINTR) refusal = {errno};
    if (o.created && refusal.error == 0) {
        if (const int error = sync_folder_fd(o.folder); error != 0) refusal = {error};
    }
    ::close(o.folder);
    return refusal;
}

// A file of its own for the record in `folder` ("." for the working folder): created
// exclusively, mode 0600, written, synced, its name synced into the folder; removed again when
// any of that fails. `shown` receives its full path.
int write_new_file(const char* folder, const char* bytes, size_t n, Path& shown) {
    Path name;
    name.add("novex-rescued-");
    name.add_number(static_cast<unsigned long long>(::getpid()));
    name.add("-");
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The time in UTC as YYYYMMDDTHHMMSSZ, worked out by hand: gmtime is not safe in a handler.
    const long long seconds = now.tv_sec;
    long long days = seconds / 86400;
    const long long rest = seconds % 86400;
    days += 719468;
    const long long era = days / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    name.add_number(static_cast<unsigned long long>(year), 4);
    name.add_number(static_cast<unsigned long long>(month), 2);
    name.add_number(static_cast<unsigned long long>(day), 2);
    name.add("T");
    name.add_number(static_cast<unsigned long long>(rest / 3600), 2);
    name.add_number(static_cast<unsigned long long>(rest / 60 % 60), 2);
    name.add_number(static_cast<unsigned long long>(rest % 60), 2);
    name.add("Z.txt");

    shown = Path{};
    if (std::strcmp(folder, ".") == 0) {
        // The working folder as the system call gives it (getcwd itself is not safe here).
        char cwd[path_capacity];
        const long got = ::syscall(SYS_getcwd, cwd, sizeof cwd);
        shown.add(got > 0 && cwd[0] == '/' ? cwd : ".");
    } else {
        shown.add(folder);
    }
    if (shown.length > 1) shown.add("/");
    shown.add(name.text);
    if (shown.cut) return ENAMETOOLONG;

    const int dfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    const int fd = ::openat(dfd, name.text,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        ::close(dfd);
        return error;
    }
    int error = write_fully(fd, bytes, n);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0) error = sync_folder_fd(dfd);
    if (error != 0) ::unlinkat(dfd, name.text, 0);
    ::close(dfd);
    return error;
}

// --- The record a crash keeps ------------------------------------------------------------

// Two buffers: the program fills the one a crash does not read, then points the crash at it.
struct Staged {
    char* bytes = nullptr;
    size_t capacity = 0;
    size_t length = 0;
};
Staged staged[2];
std::atomic<int> staged_current{-1};  // -1: nothing staged
std::atomic<bool> crash_keeping{false};
std::atomic<bool> crash_kept{false};
RescueReport crash_report;
const char* crash_bytes = nullptr;
size_t crash_length = 0;

void write_fd(int fd, const char* text) {
    write_fully(fd, text, std::strlen(text));
}

// The report line in pieces, for the orderly ends and for a crash alike.
template <typename Out>
void report_pieces(const RescueReport& r, Out out) {
    if (r.place == RescueReport::Place::Nowhere) {
        out("Message not kept: ");
        if (r.rescue_file[0] != '\0') {
            out(r.rescue_file);
            out(": ");
        }
        out(r.why);
        return;
    }
    out("Message kept in ");
    out(r.kept_in);
    if (r.place == RescueReport::Place::RescueFile) return;
    out(", not in ");
    out(r.rescue_file[0] != '\0' ? r.rescue_file : "the rescue file");
    out(": ");
    out(r.why);
}

}  // namespace

namespace {
constexpr std::string_view mark_head = "NOVEX-MAYBE-IN-LOG ";
}

std::string rescue_mark_line(const std::string& log_identity, uint64_t offset) {
    return std::string(mark_head) + log_identity + " " + std::to_string(offset) + "\r\n";
}

std::optional<RescueMark> parse_rescue_mark(std::string_view bytes) {
    if (!bytes.starts_with(mark_head) || !bytes.ends_with("\r\n")) return std::nullopt;
    bytes = bytes.substr(mark_head.size(), bytes.size() - mark_head.size() - 2);
    const size_t blank = bytes.find(' ');
    if (blank == std::string_view::npos || blank == 0 || blank + 1 == bytes.size())
        return std::nullopt;
    RescueMark mark;
    mark.log_identity = bytes.substr(0, blank);
    for (char c : mark.log_identity) {
        if ((c < '0' || c > '9') && c != ':') return std::nullopt;
    }
    for (char c : bytes.substr(blank + 1)) {
        if (c < '0' || c > '9' || mark.offset > (UINT64_MAX - 9) / 10) return std::nullopt;
        mark.offset = mark.offset * 10 + static_cast<uint64_t>(c - '0');
    }
    return mark;
}

bool marked_record_in_log(const RescueMark& mark, int log_fd, std::string_view record) {
    struct stat st {};
    if (::fstat(log_fd, &st) != 0 ||
        mark.log_identity != std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) ||
        mark.offset + record.size() > static_cast<uint64_t>(st.st_size))
        return false;
    std::string bytes(record.size(), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(log_fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(mark.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return bytes == record;
}

std::string rescue_file_path() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::string(state) + "/novex/rescued.txt";
    const std::string home = home_folder();
    if (home.empty()) return {};
    return (home == "/" ? "" : home) + "/.local/state/novex/rescued.txt";
}

void prepare_rescue_places() {
    // Written only here, in the program's own thread; a crash reads the last complete one.
    prepared = false;
    rescue_place = Path{};
    rescue_place.add(rescue_file_path().c_str());
    if (rescue_place.cut) rescue_place = Path{};
    temporary_place = Path{};
    const char* tmp = std::getenv("TMPDIR");
    temporary_place.add(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
    if (temporary_place.cut) temporary_place = Path{};
    prepared = true;
}

RescueResult append_to_rescue_file(const std::string& bytes, int lock_timeout_ms) {
    const std::string path = rescue_file_path();
    if (path.empty()) return {false, ENOENT, path, "no home folder"};
    return append_to_rescue_file_at(path, bytes, lock_timeout_ms);
}

RescueResult append_to_rescue_file_at(const std::string& path, const std::string& bytes,
                                      int lock_timeout_ms) {
    const Refusal r = append_rescue(path.c_str(), bytes.data(), bytes.size(), lock_timeout_ms);
    return {r.error == 0, r.error, path, r.error == 0 ? "" : why_of(r)};
}

RescueFileOpen open_rescue_file(const std::string& path, bool for_update,
                                const std::string& log_path) {
    Opened o;
    const Refusal r = open_rescue(path.c_str(), for_update ? Access::Update : Access::Read, o);
    if (r.error != 0) return {-1, r.error, why_of(r)};
    struct stat rescue {};
    struct stat log {};
    if (!log_path.empty() && ::fstat(o.fd, &rescue) == 0 && ::stat(log_path.c_str(), &log) == 0 &&
        rescue.st_dev == log.st_dev && rescue.st_ino == log.st_ino) {
        close_opened(o);
        return {-1, EPERM, "it is the log itself"};
    }
    ::close(o.folder);
    return {o.fd, 0, ""};
}

void note_log_file(std::string_view identity) {
    const size_t colon = identity.find(':');
    if (colon == std::string_view::npos) return;
    struct stat st {};
    const auto number = [](std::string_view digits, auto& to) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), to);
        return error == std::errc{} && end == digits.data() + digits.size() && !digits.empty();
    };
    if (!number(identity.substr(0, colon), st.st_dev) ||
        !number(identity.substr(colon + 1), st.st_ino))
        return;
    for (int k = 0; k < log_slots; ++k) {
        if (log_inodes[k].load() == st.st_ino && log_devices[k].load() == st.st_dev) return;
    }
    // The oldest goes when every slot is taken: a program writes to one log, now and then two.
    static int next = 0;
    const int k = next++ % log_slots;
    log_inodes[k] = 0;
    log_devices[k] = st.st_dev;
    log_inodes[k] = st.st_ino;
}

void keep_rescued_record(const char* bytes, size_t n, RescueReport& report) {
    report.place = RescueReport::Place::Nowhere;
    report.kept_in[0] = '\0';
    copy_text(report.rescue_file, sizeof report.rescue_file, rescue_place.text);
    const Refusal refused = append_rescue(rescue_place.text, bytes, n, rescue_lock_wait_ms);
    if (refused.error == 0) {
        report.place = RescueReport::Place::RescueFile;
        copy_text(report.kept_in, sizeof report.kept_in, rescue_place.text);
        return;
    }
    report.why = refused.why != nullptr ? refused.why : error_text(refused.error);
    Path shown;
    if (write_new_file(".", bytes, n, shown) == 0) {
        report.place = RescueReport::Place::WorkingFolder;
    } else if (temporary_place.length > 0 &&
               write_new_file(temporary_place.text, bytes, n, shown) == 0) {
        report.place = RescueReport::Place::TemporaryFolder;
    } else {
        return;
    }
    copy_text(report.kept_in, sizeof report.kept_in, shown.text);
}

void stage_rescued_record(std::string_view bytes) {
    if (!prepared) prepare_rescue_places();
    // A crash is keeping the record already (another thread took the signal): nothing may
    // change under it, and the process is about to end.
    while (crash_keeping) ::pause();
    if (bytes.empty()) {
        staged_current = -1;
        return;
    }
    const int next = staged_current == 0 ? 1 : 0;
    Staged& s = staged[next];
    if (s.capacity < bytes.size()) {
        // Never the one a crash may read, so it can be replaced freely.
        delete[] s.bytes;
        s.capacity = bytes.size() * 2;
        s.bytes = new char[s.capacity];
    }
    std::memcpy(s.bytes, bytes.data(), bytes.size());
    s.length = bytes.size();
    staged_current = next;
}

void keep_staged_record() {
    if (crash_keeping.exchange(true)) return;
    const int current = staged_current.load();
    if (current < 0 || !prepared) return;
    crash_bytes = staged[current].bytes;
    crash_length = staged[current].length;
    keep_rescued_record(crash_bytes, crash_length, crash_report);
    crash_kept = true;
}

void report_staged_record() {
    if (!crash_kept.exchange(false)) return;
    write_fd(1, "\r\n");
    report_pieces(crash_report, [](const char* piece) { write_fd(1, piece); });
    write_fd(1, "\r\n");
    write_fully(2, crash_bytes, crash_length);
}

std::string rescue_report_line(const RescueReport& report) {
    std::string line;
    report_pieces(report, [&line](const char* piece) { line += piece; });
    return line;
}

}  // namespace novex
