// Writing every byte to a descriptor, again after a signal cut a write short. It uses only
// write(2) and pwrite(2), so that a crash handler can use it as well as the rest of the program.
// This is the one loop that does it: a write that takes nothing means the same (no room left)
// wherever it happens.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace novex {

// Writes all `n` bytes of `bytes` to `fd`. Returns 0 when every byte went, else errno (ENOSPC
// for a write that took nothing). Async-signal-safe.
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

inline int write_fully(int fd, std::string_view bytes) {
    return write_fully(fd, bytes.data(), bytes.size());
}

// Writes all `n` bytes of `bytes` to `fd` from `offset` on (pwrite(2)), leaving the file's own
// position alone. Returns 0 or errno, as write_fully does. Async-signal-safe.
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

inline int write_fully_at(int fd, std::string_view bytes, uint64_t offset) {
    return write_fully_at(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

}  // namespace novex
