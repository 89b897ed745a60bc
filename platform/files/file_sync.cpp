#include "platform/files/file_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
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

int create_parent_folders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) == 0) {
            sync_parent_folder(folder);
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

}  // namespace novex
