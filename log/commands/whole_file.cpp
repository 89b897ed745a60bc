// The temporary name, the sync and the rename.
#include "log/commands/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "log/reader/log_error.h"
#include "platform/files/file_sync.h"
#include "platform/write_fully.h"

namespace novex {

void write_file_atomically(const std::string& path, std::string_view bytes) {
    std::vector<char> temporary(path.begin(), path.end());
    for (char c : std::string_view(".XXXXXX")) temporary.push_back(c);
    temporary.push_back('\0');
    const auto fail = [&](int error, bool created) {
        if (created) ::unlink(temporary.data());
        throw LogError("cannot write " + path + ": " + std::strerror(error));
    };
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) fail(errno, false);
    // mkstemp makes the file private; the finished one has the mode any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    if (ok) {
        if (const int e = write_fully(fd, bytes)) {
            errno = e;
            ok = false;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0 && ok && errno != EINTR) fail(errno, true);
    if (!ok) fail(error, true);
    if (::rename(temporary.data(), path.c_str()) != 0) fail(errno, true);
    if (const int e = sync_parent_folder(path); e != 0) fail(e, false);
}

}  // namespace novex
