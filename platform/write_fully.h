// Writing every byte to a descriptor, again after a signal cut a write short; only write(2),
// so that a crash handler can use it as well as the rest of the program.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace novex {

// Writes all `n` bytes of `bytes` to `fd`. Returns 0 when every byte went, else errno (ENOSPC for
// a write that took nothing). Async-signal-safe.
inline int write_fully(int fd, const char* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return ENOSPC;
        done += static_cast<size_t>(w);
    }
    return 0;
}

// The same at `offset` (pwrite(2)), the file's own position left alone.
inline int write_fully_at(int fd, const char* bytes, size_t n, off_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, bytes + done, n - done, offset + static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return ENOSPC;
        done += static_cast<size_t>(w);
    }
    return 0;
}

}  // namespace novex
