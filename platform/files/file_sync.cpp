#include "platform/files/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace novex {

int sync_parent_folder(const std::string& path) {
    std::string folder = ".";
    if (const size_t slash = path.find_last_of('/'); slash != std::string::npos)
        folder = slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    // Some file systems cannot sync a folder (EINVAL); nothing more can be done there.
    if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
    ::close(fd);
    return error;
}

}  // namespace novex
