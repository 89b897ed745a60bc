#include "platform/files/dos_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/file_handles.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_sync.h"
#include "platform/files/log_file_rules.h"
#include "platform/files/print_spooler.h"
#include "platform/files/rescue_file.h"
#include "platform/files/serial_port.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"
#include "platform/user_locale.h"

namespace novex {

namespace {

struct DeviceEntry {
    const char* name;
    ReservedDevice device;
};

constexpr DeviceEntry device_names[] = {
    {"PRN", ReservedDevice::Printer},  {"LPT1", ReservedDevice::Printer},
    {"LPT2", ReservedDevice::Printer}, {"LPT3", ReservedDevice::Printer},
    {"NUL", ReservedDevice::Null},     {"CON", ReservedDevice::Console},
    {"AUX", ReservedDevice::Serial1},  {"COM1", ReservedDevice::Serial1},
    {"COM2", ReservedDevice::Serial2}, {"COM3", ReservedDevice::Serial3},
    {"COM4", ReservedDevice::Serial4},
};

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (is_separator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string working_directory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// A typed name as the Linux name it is created under: on a UTF-8 locale each code page 437
// character as its UTF-8 form, else the bytes as typed.
std::string linux_name(const std::string& typed) {
    static const bool utf8 = locale_is_utf8();
    if (!utf8) return typed;
    std::string out;
    for (char c : typed) append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(c)));
    return out;
}

// The entry of `directory` ("" for the root) that `name` means in whatever case it is written:
// of the entries that differ from it only in the case of a to z, the first in byte order, which
// is the upper-case name where that exists (the name a DOS program creates). So every spelling
// of a name reaches the same file: "novex.txt" the editor's NOVEX.TXT beside a novex.txt. A name
// holding code page 437 characters is found under its Linux name (linux_name) and under its raw
// bytes, as an older program created it.
std::optional<std::string> find_entry(const std::string& directory, const std::string& name) {
    const std::string dir = directory.empty() ? "/" : directory;
    const std::string wanted = ascii_upper(linux_name(name)), wanted_raw = ascii_upper(name);
    struct stat st {};
    for (const std::string& form : {wanted, wanted_raw}) {
        if (::lstat((directory + "/" + form).c_str(), &st) == 0) return form;
    }
    // A name without a letter has no other spelling: what lstat did not find is not there, and
    // a folder of many message copies is not read through for it.
    const auto letter = [](char c) { return ascii_upper(c) >= 'A' && ascii_upper(c) <= 'Z'; };
    if (std::none_of(name.begin(), name.end(), letter)) return std::nullopt;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(d)) {
        const std::string candidate = entry->d_name;
        const std::string folded = ascii_upper(candidate);
        if ((folded == wanted || folded == wanted_raw) && (!best || candidate < *best))
            best = candidate;
    }
    ::closedir(d);
    return best;
}

struct Resolution {
    std::string path;
    bool bad_drive = false;
    bool found = true;               // every component exists
    bool directory_missing = false;  // a component before the last one does not exist
};

Resolution resolve(const std::string& name) {
    Resolution r;
    std::string rest = name;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (ascii_upper(rest.substr(0, 1)) != "C") {
            r.bad_drive = true;
            r.found = false;
            return r;
        }
        rest = rest.substr(2);
    }
    const bool absolute = !rest.empty() && is_separator(rest[0]);
    const bool names_directory = !rest.empty() && is_separator(rest.back());
    const std::vector<std::string> parts = components(rest);
    const std::string cwd = working_directory();

    // The root is "", so that every component joins on with one "/".
    // Without a working directory, relative names stay relative rather than fall to the root.
    std::string path = absolute ? "" : (cwd.empty() ? "." : cwd == "/" ? "" : cwd);
    size_t next = 0;
    if (absolute) {
        // A path through the working directory takes the directory's own spelling, so that a
        // sibling differing only in case is never chosen instead.
        const std::vector<std::string> cwd_parts = components(cwd);
        bool through_cwd = !cwd.empty() && cwd_parts.size() <= parts.size();
        for (size_t i = 0; through_cwd && i < cwd_parts.size(); ++i)
            through_cwd = ascii_upper(parts[i]) == ascii_upper(cwd_parts[i]);
        if (through_cwd) {
            path = cwd == "/" ? "" : cwd;
            next = cwd_parts.size();
        }
    }

    for (size_t i = next; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "." || part == "..") {
            path += "/" + part;
            continue;
        }
        std::optional<std::string> entry;
        if (r.found) entry = find_entry(path, part);
        if (entry) {
            path += "/" + *entry;
        } else {
            r.found = false;
            if (!last) r.directory_missing = true;
            path += '/';
            path += linux_name(ascii_upper(part));
        }
    }
    if (path.empty()) path.push_back('/');
    if (names_directory && path != "/") path += "/";
    r.path = path;
    return r;
}

std::string last_component(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The device number of the controlling terminal, from /proc/self/stat (0: none).
dev_t controlling_terminal() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in field 2 may hold blanks; the fields after its ")" are plain.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    unsigned long tty = 0;
    fields >> state >> parent >> group >> session >> tty;
    const unsigned major_number = (tty >> 8) & 0xfff;
    const unsigned minor_number = (tty & 0xff) | ((tty >> 12) & 0xfff00);
    return tty == 0 ? 0 : makedev(major_number, minor_number);
}

bool is_console_device(dev_t device) {
    const dev_t terminal = controlling_terminal();
    return device == makedev(5, 0) || (terminal != 0 && device == terminal);
}

ErrorCode open_device_path(const std::string& path, dev_t device, OpenMode mode,
                           std::unique_ptr<File>& out) {
    // Write only, whatever the mode: a FIFO opened for reading too would be its own reader.
    // Non-blocking, so that a FIFO without a reader or a port without carrier never hangs.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return error_from_errno(
            errno, mode == OpenMode::Output ? FileStep::OpenOutput : FileStep::OpenAppend);
    }
    out = std::make_unique<DeviceFile>(fd, device != 0 && is_console_device(device));
    return ErrorCode::None;
}

// The real path of an open file, for syncing the folder it was created in (a link's target).
std::string opened_path(int fd, const std::string& fallback) {
    std::vector<char> buffer(4096);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return fallback;
    return std::string(buffer.data(), static_cast<size_t>(n));
}

// File systems without locks (some network mounts) are written as before, unlocked.
bool locks_unsupported(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

}  // namespace

std::optional<ReservedDevice> reserved_device_of(const std::string& file_name) {
    const std::string base = ascii_upper(file_name.substr(0, file_name.find('.')));
    for (const DeviceEntry& d : device_names) {
        if (base == d.name) return d.device;
    }
    return std::nullopt;
}

ErrorCode open_reserved_device(ReservedDevice device, const std::string& rest,
                               std::unique_ptr<File>& out) {
    switch (device) {
        case ReservedDevice::Printer:
            out = std::make_unique<PrintSpoolerFile>();
            return ErrorCode::None;
        case ReservedDevice::Null:
            return open_device_path("/dev/null", 0, OpenMode::Output, out);
        case ReservedDevice::Console: {
            const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return ErrorCode::DeviceUnavailable;
            out = std::make_unique<DeviceFile>(fd, true);
            return ErrorCode::None;
        }
        case ReservedDevice::Serial1:
            return open_serial_port(serial_port_path(1), rest, out);
        case ReservedDevice::Serial2:
            return open_serial_port(serial_port_path(2), rest, out);
        case ReservedDevice::Serial3:
            return open_serial_port(serial_port_path(3), rest, out);
        case ReservedDevice::Serial4:
            return open_serial_port(serial_port_path(4), rest, out);
    }
    return ErrorCode::DeviceUnavailable;
}

std::string resolve_dos_path(const std::string& dos_or_relative, bool& found) {
    const Resolution r = resolve(dos_or_relative);
    found = r.found;
    return r.bad_drive ? std::string() : r.path;
}

std::optional<std::string> DosFileSystem::current_directory(char drive) {
    if (drive != 'C') return std::nullopt;
    const std::string cwd = working_directory();
    if (cwd.empty()) return std::nullopt;
    std::string dos = ascii_upper(cwd);
    for (char& c : dos) {
        if (c == '/') c = '\\';
    }
    return dos;
}

namespace {

// The break check of the lock waits (set_wait_break): the wait takes a plain function.
std::function<bool()> wait_break;

bool give_up_waiting() {
    return signals::termination_requested() || (wait_break && wait_break());
}

}  // namespace

void DosFileSystem::set_wait_break(std::function<bool()> check) {
    wait_break = std::move(check);
}

ErrorCode DosFileSystem::open(const std::string& dos_path, OpenMode mode,
                              std::unique_ptr<File>& out) {
    if (const std::optional<ReservedDevice> device = reserved_device_of(last_component(dos_path)))
        return open_reserved_device(*device, "", out);

    const Resolution r = resolve(dos_path);
    if (r.bad_drive) return ErrorCode::DeviceUnavailable;
    if (r.directory_missing) return ErrorCode::PathNotFound;
    const FileStep step = mode == OpenMode::Output ? FileStep::OpenOutput : FileStep::OpenAppend;

    struct stat st {};
    const bool exists = ::stat(r.path.c_str(), &st) == 0;
    if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
        return open_device_path(r.path, S_ISCHR(st.st_mode) ? st.st_rdev : 0, mode, out);
    // A block device is a disk, not a file: writing it would overwrite whatever it holds.
    if (exists && S_ISBLK(st.st_mode)) return ErrorCode::PathFileAccessError;

    // Created when missing, also behind a link whose target does not exist yet.
    const int flags =
        (mode == OpenMode::Output ? O_WRONLY : O_RDWR) | O_NOCTTY | O_CLOEXEC | O_CREAT;
    const int fd = ::open(r.path.c_str(), flags, 0666);
    if (fd < 0) return error_from_errno(errno, step);
    // The name of a new file lasts only once its folder is synced too: a folder that cannot be
    // synced fails the open like a write, and the name goes again.
    const std::string created = exists ? std::string() : opened_path(fd, r.path);
    if (!exists) {
        if (const int error = sync_parent_folder(created); error != 0) {
            ::unlink(created.c_str());
            ::close(fd);
            return error_from_errno(error, FileStep::DiskWrite);
        }
    }
    // Locked from here to the close, so that the write position is found under the lock and
    // no other writer comes between; another program keeping it locked is refused, as under
    // DOS file sharing.
    // A file this process holds already is answered at once, unlocked: the channels refuse it
    // as a file already open.
    const LockResult lock = lock_file(fd, lock_wait_ms, give_up_waiting);
    // Replaced, removed or renamed while its lock was waited for (the DOS shell's COPY, DEL and
    // REN hold the same lock): a record written now would go into a file that is gone, so the
    // name is opened again.
    if (lock.state == LockState::Locked && !still_named(fd, r.path.c_str())) {
        unlock_file(fd);
        ::close(fd);
        return open(dos_path, mode, out);
    }
    switch (lock.state) {
        case LockState::Locked:
        case LockState::HeldHere:
            break;
        case LockState::Failed:
            if (locks_unsupported(lock.error)) break;
            ::close(fd);
            return error_from_errno(lock.error, step);
        case LockState::TimedOut:
        case LockState::GaveUp:
            ::close(fd);
            return ErrorCode::PermissionDenied;
    }
    out = std::make_unique<DiskFile>(fd, lock.state == LockState::Locked, created);
    return ErrorCode::None;
}

RescueOutcome DosFileSystem::keep_rescued(const std::string& record) {
    prepare_rescue_places();
    RescueReport report;
    keep_rescued_record(record.data(), record.size(), report);
    return {report.place != RescueReport::Place::Nowhere, rescue_report_line(report)};
}

void DosFileSystem::stage_rescued(const std::string& record) {
    stage_rescued_record(record);
}

ErrorCode DosFileSystem::open_device(DeviceName device, const std::string& rest,
                                     std::unique_ptr<File>& out) {
    switch (device) {
        case DeviceName::Com1:
            return open_reserved_device(ReservedDevice::Serial1, rest, out);
        case DeviceName::Com2:
            return open_reserved_device(ReservedDevice::Serial2, rest, out);
        case DeviceName::Lpt1:
        case DeviceName::Lpt2:
        case DeviceName::Lpt3:
            return open_reserved_device(ReservedDevice::Printer, rest, out);
        case DeviceName::Cons: {
            const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
            if (fd < 0) return ErrorCode::DeviceUnavailable;
            out = std::make_unique<DeviceFile>(fd, false);
            return ErrorCode::None;
        }
        default:
            return ErrorCode::DeviceUnavailable;
    }
}

}  // namespace novex
