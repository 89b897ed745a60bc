#include "shell/file_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/files/dos_file_system.h"
#include "platform/files/file_lock.h"
#include "platform/text_encoding.h"
#include "platform/write_fully.h"
#include "shell/command_line.h"
#include "shell/dos_directory.h"
#include "shell/terminal_text.h"

namespace novex::shell {

namespace {

constexpr const char* not_found = "File not found";
constexpr const char* no_parameter = "Required parameter missing";
constexpr const char* rd_failed = "Invalid path, not directory,\r\nor directory not empty";
constexpr const char* ren_failed = "Duplicate file name or file not found";

struct NameParts {
    std::string base, ext;
};

// A name's base and extension, split at its last dot; "." and ".." are bases.
NameParts split_name(const std::string& name) {
    if (name == "." || name == "..") return {name, ""};
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool glob(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool has_wildcards(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The arguments apart from the switches (words beginning with "/" that name one of `switches`);
// a word beginning with "/" that is no switch is a Linux path.
std::vector<std::string> parameters(const std::string& arguments, const std::string& switches,
                                    std::string& set) {
    std::vector<std::string> out;
    for (const std::string& w : words(arguments)) {
        if (w.size() == 2 && w[0] == '/' && switches.find(ascii_upper(w[1])) != std::string::npos) {
            set += ascii_upper(w[1]);
        } else {
            out.push_back(w);
        }
    }
    return out;
}

// Checks the parameters left after the switches: none an unknown switch, at least `least`, at
// most `most`.
bool parameter_count(const std::vector<std::string>& p, size_t least, size_t most,
                     const FileCommandIo& io) {
    // A switch the command does not have (DIR /P) is refused, never taken as a name in the root.
    for (const std::string& w : p) {
        if (w.size() == 2 && w[0] == '/' && std::isalpha(static_cast<unsigned char>(w[1]))) {
            io.message("Invalid switch - /" + ascii_upper(w.substr(1)));
            return false;
        }
    }
    if (p.size() < least) {
        io.message(no_parameter);
        return false;
    }
    if (p.size() > most) {
        io.message("Too many parameters - " + p[most]);
        return false;
    }
    return true;
}

bool other_drive(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' && ascii_upper(name.substr(0, 1)) != "C";
}

// A name as the terminal shows it: its control codes as symbols, as TYPE shows them.
std::string shown(const std::string& name, const FileCommandIo& io) {
    if (!io.terminal) return name;
    TerminalText text;
    return text.convert(name) + text.finish();
}

// Where a name with wildcards points: the Linux folder and the pattern matched in it.
struct Selection {
    std::string folder;   // a Linux path
    std::string pattern;  // DOS wildcards
};

// The folder and pattern a name selects; a name that is a folder selects every file in it when
// `folder_is_all` is set. False (after the message) when the folder does not exist.
bool select(const std::string& name, bool folder_is_all, const FileCommandIo& io, Selection& out) {
    if (other_drive(name)) {
        io.message("Invalid drive specification");
        return false;
    }
    if (name.empty()) {
        out = {".", "*.*"};
        return true;
    }
    if (folder_is_all && !has_wildcards(name)) {
        bool found = false;
        const std::string path = resolve_dos_path(name, found);
        if (found && is_directory(path)) {
            out = {path, "*.*"};
            return true;
        }
    }
    const size_t cut = name.find_last_of("\\/:");
    std::string folder = cut == std::string::npos ? "" : name.substr(0, cut + 1);
    out.pattern = cut == std::string::npos ? name : name.substr(cut + 1);
    if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) {
        out.folder = ".";
    } else {
        bool found = false;
        out.folder = resolve_dos_path(folder, found);
        if (!found || !is_directory(out.folder)) {
            io.message("Path not found");
            return false;
        }
    }
    if (out.pattern.empty()) out.pattern = "*.*";
    return true;
}

struct Entry {
    std::string name;
    struct stat st;
};

// The entries of a selection, in name order (any case); hidden names left out, "." and ".."
// kept below the root as DOS lists them. `want` picks the kinds.
std::vector<Entry> entries(const Selection& s, bool (*want)(const struct stat&),
                           bool follow = true) {
    std::vector<Entry> out;
    DIR* d = ::opendir(s.folder.c_str());
    if (!d) return out;
    const bool root = real_path(s.folder) == "/";
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const bool dots = name == "." || name == "..";
        if ((dots && root) || (!dots && name[0] == '.')) continue;
        if (!dos_wildcard_match(s.pattern, name)) continue;
        Entry entry{name, {}};
        const std::string path = join(s.folder, name);
        const int got = follow ? ::stat(path.c_str(), &entry.st) : ::lstat(path.c_str(), &entry.st);
        if (got != 0 || !want(entry.st)) continue;
        out.push_back(entry);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        const std::string ua = ascii_upper(a.name), ub = ascii_upper(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    });
    return out;
}

bool any_kind(const struct stat&) {
    return true;
}
bool not_folder(const struct stat& st) {
    return !S_ISDIR(st.st_mode);
}
bool regular(const struct stat& st) {
    return S_ISREG(st.st_mode);
}

// A number with thousands separated by commas, as DOS writes sizes.
std::string with_commas(unsigned long long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string right(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
// Padded to the width; a text that fills it or is longer keeps a blank after it, so that it never
// runs into the next column.
std::string left(const std::string& text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}
// Padded to exactly the width, for the parts of an 8.3 name, which never exceed theirs.
std::string padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Whether DOS could hold the name as it is: eight characters, a dot and three, none of those DOS
// refuses.
bool fits_8_3(const std::string& name) {
    if (name == "." || name == "..") return true;
    const NameParts p = split_name(name);
    if (p.base.empty() || p.base.size() > 8 || p.ext.size() > 3) return false;
    if (std::count(name.begin(), name.end(), '.') > 1) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x7f ||
            std::string_view("\"*+,/:;<=>?[\\]|").find(static_cast<char>(c)) !=
                std::string_view::npos)
            return false;
    return true;
}

std::string file_count_line(size_t files, const std::string& tail) {
    char count[32];
    std::snprintf(count, sizeof count, "%9zu", files);
    return std::string(count) + " file(s)" + tail + "\r\n";
}

// The DOS date and time of a change: "05-31-94", " 6:22p".
std::string date_time(time_t t) {
    tm local{};
    ::localtime_r(&t, &local);
    char out[32];
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    std::snprintf(out, sizeof out, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
    return out;
}

bool disk_full(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// The lock every writer of this system takes on a file (platform/files/file_lock.h), held while
// a file is replaced, removed or renamed: an editor writing a record into the log keeps it, so
// that the record never goes into a file that is gone. Another holder means the file is in use,
// and the change is refused as DOS file sharing refuses it, with "Access denied".
class ChangeHold {
  public:
    ChangeHold() = default;
    ChangeHold(const ChangeHold&) = delete;
    ChangeHold& operator=(const ChangeHold&) = delete;
    ~ChangeHold() { release(); }

    // False when another program holds the file at `path`; true when it is held here now, or is
    // no regular file (a link itself is changed, not what it leads to), or is missing.
    bool take(const std::string& path) {
        release();
        int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        // Without leave to write it the lock cannot be taken; whether another holds it can be
        // seen all the same.
        const bool read_only = fd < 0 && errno == EACCES;
        if (read_only) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return true;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return true;
        }
        if (read_only) {
            const bool free = !locked_by_another(fd);
            ::close(fd);
            return free;
        }
        const LockResult lock = lock_file(fd, 0, [] { return true; });
        if (lock.state == LockState::Locked) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
        // A file system without locks has no holder to honour.
        return lock.state == LockState::Failed;
    }
    void release() {
        if (fd_ < 0) return;
        unlock_file(fd_);
        ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

constexpr const char* in_use = "Access denied";

// Where COPY puts what it reads: a file written under a temporary name in the destination's
// folder and renamed over it once whole, or a device.
class CopyTarget {
  public:
    // A file; its folder must exist. The mode of a file replaced is kept.
    bool open_file(const std::string& path, const FileCommandIo& io) {
        final_ = path;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            final_ = real_path(path);
            mode_ = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode_ = 0666 & ~mask;
        }
        const size_t slash = final_.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : final_.substr(0, slash));
        temporary_ = join(folder, ".novex-copy-XXXXXX");
        fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            io.message(disk_full(errno) ? "Insufficient disk space" : "File creation error");
            return false;
        }
        ::fchmod(fd_, mode_);
        return true;
    }
    void open_device(std::unique_ptr<File> device, const std::string& shown) {
        device_ = std::move(device);
        device_name_ = shown;
    }
    void open_console() { console_ = true; }
    // NUL: every byte taken and dropped.
    void open_null() { null_ = true; }

    // The bytes of the file at `path` added; false after the message.
    bool add(const std::string& path, const FileCommandIo& io) {
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (in < 0) {
            io.message("Access denied");
            return false;
        }
        std::vector<char> buf(65536);
        bool ok = true;
        while (ok) {
            if (io.interrupted()) {
                ok = false;
                break;
            }
            const ssize_t n = ::read(in, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                io.message("Access denied");
                ok = false;
            }
            if (n <= 0) break;
            ok = put(buf.data(), static_cast<size_t>(n), io);
        }
        ::close(in);
        return ok;
    }

    // Ends the copy: the file renamed into place, the device's job ended. False after the
    // message; a file not made whole leaves the destination as it was.
    bool finish(bool whole, const FileCommandIo& io) {
        if (console_ && io.terminal && !io.write(console_text_.finish())) return false;
        if (device_) {
            const bool closed = device_->close() == ErrorCode::None;
            device_.reset();
            if (!closed && !failed_) {
                io.message("Write fault error writing device " + device_name_);
                return false;
            }
            return whole && closed;
        }
        if (fd_ < 0) return whole;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (whole && !closed) io.message("Insufficient disk space");
        ChangeHold hold;
        const bool free = !whole || !closed || hold.take(final_);
        if (!free) io.message(in_use);
        if (!whole || !closed || !free || ::rename(temporary_.c_str(), final_.c_str()) != 0) {
            if (whole && closed && free) io.message("File creation error");
            ::unlink(temporary_.c_str());
            return false;
        }
        return true;
    }

    ~CopyTarget() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temporary_.c_str());
        }
    }

  private:
    bool put(const char* data, size_t n, const FileCommandIo& io) {
        if (null_) return true;
        // On a terminal as TYPE shows it: no control code in the file acts on the screen.
        if (console_)
            return io.write(io.terminal ? console_text_.convert(std::string_view(data, n))
                                        : std::string(data, n));
        if (device_) {
            if (device_->write(std::string(data, n)) == ErrorCode::None) return true;
            failed_ = true;
            io.message("Write fault error writing device " + device_name_);
            return false;
        }
        if (const int error = write_fully(fd_, data, n); error != 0) {
            io.message(disk_full(error) ? "Insufficient disk space" : "File creation error");
            return false;
        }
        return true;
    }

    std::string final_, temporary_;
    mode_t mode_ = 0644;
    int fd_ = -1;
    bool console_ = false, null_ = false, failed_ = false;
    TerminalText console_text_;
    std::unique_ptr<File> device_;
    std::string device_name_;
};

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string copied_line(size_t n) {
    return file_count_line(n, " copied");
}

}  // namespace

bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
    if (pattern == "*" || pattern == "*.*") return true;
    const NameParts p = split_name(pattern);
    const NameParts n = split_name(name);
    // A pattern without an extension stands for every extension, as "NOVEX" is "NOVEX.*".
    const bool any_ext = pattern.find('.') == std::string::npos;
    return glob(p.base, n.base) && (any_ext || glob(p.ext, n.ext));
}

std::string dos_wildcard_rename(const std::string& pattern, const std::string& name) {
    const auto part = [](const std::string& pat, const std::string& old) {
        std::string out;
        for (size_t i = 0; i < pat.size(); ++i) {
            if (pat[i] == '*') {
                if (i < old.size()) out += old.substr(i);
                break;
            }
            if (pat[i] == '?') {
                if (i < old.size()) out += old[i];
            } else {
                out += pat[i];
            }
        }
        return out;
    };
    const NameParts p = split_name(pattern), n = split_name(name);
    const std::string base = part(p.base, n.base);
    const std::string ext = pattern.find('.') == std::string::npos ? "" : part(p.ext, n.ext);
    return ext.empty() ? base : base + "." + ext;
}

int dir_command(const std::string& arguments, const FileCommandIo& io) {
    std::string switches;
    const std::vector<std::string> p = parameters(arguments, "W", switches);
    if (!parameter_count(p, 0, 1, io)) return 1;
    const std::string name = p.empty() ? "" : p[0];
    if (reserved_device_of(last_component(name))) {
        io.message(not_found);
        return 1;
    }
    Selection s;
    if (!select(name, true, io, s)) return 1;
    const bool wide = switches.find('W') != std::string::npos;

    if (!io.write("\r\n Volume in drive C has no label\r\n Directory of " +
                  dos_directory(real_path(s.folder)) + "\r\n\r\n"))
        return 1;
    const std::vector<Entry> list = entries(s, any_kind);
    if (list.empty()) {
        io.message(not_found);
        return 1;
    }
    size_t files = 0, column = 0;
    unsigned long long bytes = 0;
    std::string out;
    for (const Entry& e : list) {
        const bool folder = S_ISDIR(e.st.st_mode);
        if (!folder) {
            ++files;
            bytes += static_cast<unsigned long long>(e.st.st_size);
        }
        const NameParts parts = split_name(ascii_upper(e.name));
        const bool dos = fits_8_3(e.name);
        if (wide) {
            std::string item =
                dos ? parts.base + (parts.ext.empty() ? "" : "." + parts.ext) : shown(e.name, io);
            if (folder) item = "[" + item + "]";
            out += left(item, 16);
            if (++column == 5) {
                out += "\r\n";
                column = 0;
            }
        } else {
            const std::string name_field = dos ? padded(parts.base, 8) + " " + padded(parts.ext, 3)
                                               : left(shown(e.name, io), 12);
            const std::string size_field =
                folder ? " <DIR>        "
                       : right(with_commas(static_cast<unsigned long long>(e.st.st_size)), 14);
            out += name_field + size_field + " " + date_time(e.st.st_mtime) + "\r\n";
        }
        if (out.size() >= 4096) {
            if (!io.write(out)) return 1;
            out.clear();
        }
    }
    if (wide && column != 0) out += "\r\n";
    struct statvfs fs {};
    const unsigned long long free_bytes =
        ::statvfs(s.folder.c_str(), &fs) == 0
            ? static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize
            : 0;
    out += file_count_line(files, right(with_commas(bytes), 15) + " bytes");
    out += right(with_commas(free_bytes), 32) + " bytes free\r\n";
    return io.write(out) ? 0 : 1;
}

int copy_command(const std::string& arguments, const FileCommandIo& io) {
    std::string switches;
    const std::vector<std::string> p = parameters(arguments, "ABVY", switches);
    if (!parameter_count(p, 1, 2, io)) return 1;
    const std::string& source = p[0];
    const std::string destination = p.size() > 1 ? p[1] : "";

    if (const auto device = reserved_device_of(last_component(source))) {
        if (*device == ReservedDevice::Null) return io.write(copied_line(0)) ? 0 : 1;
        io.message("Access denied");
        return 1;
    }
    Selection s;
    if (!select(source, true, io, s)) return 1;
    const std::vector<Entry> sources = entries(s, regular);
    if (sources.empty()) {
        io.message(not_found);
        io.write(copied_line(0));
        return 1;
    }
    const bool list_names = has_wildcards(source) || sources.size() > 1;

    // One target for all the sources (a device, or one file they are joined into), or a
    // folder that takes each under its own name.
    std::string into_folder;
    std::unique_ptr<CopyTarget> joined;
    if (const auto device = reserved_device_of(last_component(destination))) {
        joined = std::make_unique<CopyTarget>();
        if (*device == ReservedDevice::Console) {
            joined->open_console();
        } else if (*device == ReservedDevice::Null) {
            joined->open_null();
        } else {
            std::unique_ptr<File> file;
            const std::string upper = ascii_upper(last_component(destination));
            const std::string name = upper.substr(0, upper.find('.'));
            if (open_reserved_device(*device, "", file) != ErrorCode::None) {
                io.message("Write fault error writing device " + name);
                io.write(copied_line(0));
                return 1;
            }
            joined->open_device(std::move(file), name);
        }
    } else if (other_drive(destination)) {
        io.message("Invalid drive specification");
        return 1;
    } else {
        bool found = false;
        const std::string path = destination.empty() ? "." : resolve_dos_path(destination, found);
        if (destination.empty() || (found && is_directory(path))) {
            into_folder = path;
        } else {
            if (path.empty()) {
                io.message("File creation error");
                io.write(copied_line(0));
                return 1;
            }
            for (const Entry& e : sources) {
                if (same_file(join(s.folder, e.name), path)) {
                    io.message("File cannot be copied onto itself");
                    io.write(copied_line(0));
                    return 1;
                }
            }
            joined = std::make_unique<CopyTarget>();
            if (!joined->open_file(path, io)) {
                io.write(copied_line(0));
                return 1;
            }
        }
    }

    size_t copied = 0;
    bool ok = true;
    for (const Entry& e : sources) {
        const std::string from = join(s.folder, e.name);
        if (list_names && !io.write(shown(e.name, io) + "\r\n")) return 1;
        if (joined) {
            if (!(ok = joined->add(from, io))) break;
            ++copied;
            continue;
        }
        bool found = false;
        const std::string to = resolve_dos_path(join(into_folder, e.name), found);
        if (found && same_file(from, to)) {
            io.message("File cannot be copied onto itself");
            ok = false;
            continue;
        }
        CopyTarget target;
        if (!target.open_file(found ? to : join(into_folder, e.name), io) ||
            !target.finish(target.add(from, io), io)) {
            ok = false;
            break;
        }
        ++copied;
    }
    if (joined && !joined->finish(ok, io)) {
        ok = false;
        copied = 0;
    }
    io.write(copied_line(copied));
    return ok ? 0 : 1;
}

int del_command(const std::string& arguments, const FileCommandIo& io) {
    std::string switches;
    const std::vector<std::string> p = parameters(arguments, "", switches);
    if (!parameter_count(p, 1, 1, io)) return 1;
    if (reserved_device_of(last_component(p[0]))) {
        io.message("Access denied");
        return 1;
    }
    Selection s;
    if (!select(p[0], true, io, s)) return 1;
    if (s.pattern == "*.*" || s.pattern == "*") {
        const std::optional<std::string> answer =
            io.ask("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
        if (!answer || ascii_upper(trim(*answer)) != "Y") return 0;
    }
    const std::vector<Entry> list = entries(s, not_folder, false);
    if (list.empty()) {
        io.message(not_found);
        return 1;
    }
    int status = 0;
    for (const Entry& e : list) {
        const std::string path = join(s.folder, e.name);
        ChangeHold hold;
        if (!hold.take(path) || ::unlink(path.c_str()) != 0) {
            io.message("Access denied");
            status = 1;
        }
    }
    return status;
}

int ren_command(const std::string& arguments, const FileCommandIo& io) {
    std::string switches;
    const std::vector<std::string> p = parameters(arguments, "", switches);
    if (!parameter_count(p, 2, 2, io)) return 1;
    if (p[1].find_first_of("\\/:") != std::string::npos) {
        io.message("Invalid parameter");
        return 1;
    }
    if (reserved_device_of(last_component(p[0])) || reserved_device_of(p[1])) {
        io.message(ren_failed);
        return 1;
    }
    Selection s;
    if (!select(p[0], false, io, s)) return 1;
    const std::vector<Entry> list = entries(s, any_kind, false);
    if (list.empty()) {
        io.message(ren_failed);
        return 1;
    }
    int status = 0;
    for (const Entry& e : list) {
        const std::string from = join(s.folder, e.name);
        const std::string new_name = ascii_upper(dos_wildcard_rename(p[1], e.name));
        bool taken = false;
        const std::string existing = resolve_dos_path(join(s.folder, new_name), taken);
        ChangeHold hold;
        if (!hold.take(from)) {
            io.message(in_use);
            status = 1;
            continue;
        }
        // A name that differs only in case names the same file: it may be renamed to it.
        if (new_name.empty() || (taken && !same_file(existing, from)) ||
            ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, join(s.folder, new_name).c_str(),
                        RENAME_NOREPLACE) != 0) {
            io.message(ren_failed);
            status = 1;
        }
    }
    return status;
}

int md_command(const std::string& arguments, const FileCommandIo& io) {
    std::string switches;
    const std::vector<std::string> p = parameters(arguments, "", switches);
    if (!parameter_count(p, 1, 1, io)) return 1;
    bool found = false;
    const std::string path = other_drive(p[0]) || reserved_device_of(last_component(p[0]))
                                 ? ""
                                 : resolve_dos_path(p[0], found);
    if (path.empty() || found || ::mkdir(path.c_str(), 0777) != 0) {
        io.message("Unable to create directory");
        return 1;
    }
    return 0;
}

int rd_command(const std::string& arguments, const FileCommandIo& io) {
    std::string switches;
    const std::vector<std::string> p = parameters(arguments, "", switches);
    if (!parameter_count(p, 1, 1, io)) return 1;
    bool found = false;
    const std::string path = other_drive(p[0]) ? "" : resolve_dos_path(p[0], found);
    if (!found || !is_directory(path)) {
        io.message(rd_failed);
        return 1;
    }
    if (real_path(path) == real_path(".")) {
        io.message("Attempt to remove current directory - " + p[0]);
        return 1;
    }
    if (::rmdir(path.c_str()) != 0) {
        io.message(rd_failed);
        return 1;
    }
    return 0;
}

}  // namespace novex::shell
