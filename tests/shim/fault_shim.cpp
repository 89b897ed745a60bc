// An LD_PRELOAD library that makes the file system fail on purpose, for the tests of double
// faults: the program under test runs unchanged, and the calls named in NOVEX_FAULT_SHIM fail on
// the files it names. The rules, separated by commas (NAME: the last component of the file's
// path, as /proc/self/fd shows it):
//   short-write=NAME:N    the first write to NAME writes at most N bytes; every later one fails
//                         with ENOSPC
//   zero-write=NAME       every write to a file whose name begins with NAME (the name itself, or
//                         a temporary name made beside it) stores nothing and returns 0, as a
//                         file system that has no room left but reports no error
//   ftruncate-eio=NAME    ftruncate on NAME fails with EIO
//   fsync-eio=NAME        fsync and fdatasync on NAME fail with EIO
//   folder-fsync-eio      fsync on any folder fails with EIO
//   stat-eio=NAME         stat on a path whose last component is NAME fails with EIO
//   fstat-eio=NAME        fstat on NAME fails with EIO
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Rules {
    std::string short_write;
    size_t short_bytes = 0;
    bool short_done = false;
    std::string zero_write;
    std::string ftruncate_eio;
    std::string fsync_eio;
    bool folder_fsync_eio = false;
    std::string stat_eio;
    std::string fstat_eio;
};

Rules& rules() {
    static Rules r = [] {
        Rules out;
        const char* env = std::getenv("NOVEX_FAULT_SHIM");
        std::string all = env != nullptr ? env : "";
        size_t start = 0;
        while (start <= all.size()) {
            size_t comma = all.find(',', start);
            if (comma == std::string::npos) comma = all.size();
            const std::string rule = all.substr(start, comma - start);
            const size_t eq = rule.find('=');
            const std::string key = rule.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : rule.substr(eq + 1);
            if (key == "short-write") {
                const size_t colon = value.find(':');
                out.short_write = value.substr(0, colon);
                out.short_bytes = std::strtoul(value.substr(colon + 1).c_str(), nullptr, 10);
            } else if (key == "zero-write") {
                out.zero_write = value;
            } else if (key == "ftruncate-eio") {
                out.ftruncate_eio = value;
            } else if (key == "fsync-eio") {
                out.fsync_eio = value;
            } else if (key == "folder-fsync-eio") {
                out.folder_fsync_eio = true;
            } else if (key == "stat-eio") {
                out.stat_eio = value;
            } else if (key == "fstat-eio") {
                out.fstat_eio = value;
            }
            start = comma + 1;
        }
        return out;
    }();
    return r;
}

// Whether `fd` leads to a file whose last path component is `name` (or, with `prefix`, begins
// with it).
bool names(int fd, const std::string& name, bool prefix = false) {
    if (name.empty()) return false;
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    const char* last = slash != nullptr ? slash + 1 : target;
    if (prefix) return std::strncmp(last, name.c_str(), name.size()) == 0;
    return std::strcmp(last, name.c_str()) == 0;
}

// Whether `path`'s last component is `name`.
bool path_names(const char* path, const std::string& name) {
    if (name.empty() || path == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    return name == (slash != nullptr ? slash + 1 : path);
}

template <typename F>
F real(const char* symbol) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

int fail(int error) {
    errno = error;
    return -1;
}

bool fsync_fails(int fd) {
    const Rules& r = rules();
    if (names(fd, r.fsync_eio)) return true;
    struct stat st {};
    static const auto real_fstat = real<int (*)(int, struct stat*)>("fstat");
    return r.folder_fsync_eio && real_fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    Rules& r = rules();
    if (n > 0 && names(fd, r.zero_write, true)) return 0;
    if (names(fd, r.short_write)) {
        if (r.short_done) return fail(ENOSPC);
        r.short_done = true;
        if (n > r.short_bytes) n = r.short_bytes;
    }
    return next(fd, buf, n);
}

int ftruncate(int fd, off_t length) {
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    if (names(fd, rules().ftruncate_eio)) return fail(EIO);
    return next(fd, length);
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    if (fsync_fails(fd)) return fail(EIO);
    return next(fd);
}

int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    if (fsync_fails(fd)) return fail(EIO);
    return next(fd);
}

int stat(const char* path, struct stat* st) {
    static const auto next = real<int (*)(const char*, struct stat*)>("stat");
    if (path_names(path, rules().stat_eio)) return fail(EIO);
    return next(path, st);
}

int stat64(const char* path, struct stat64* st) {
    static const auto next = real<int (*)(const char*, struct stat64*)>("stat64");
    if (path_names(path, rules().stat_eio)) return fail(EIO);
    return next(path, st);
}

int fstat(int fd, struct stat* st) {
    static const auto next = real<int (*)(int, struct stat*)>("fstat");
    if (names(fd, rules().fstat_eio)) return fail(EIO);
    return next(fd, st);
}

int fstat64(int fd, struct stat64* st) {
    static const auto next = real<int (*)(int, struct stat64*)>("fstat64");
    if (names(fd, rules().fstat_eio)) return fail(EIO);
    return next(fd, st);
}
}
