// The log walk: the scanner's stretches numbered as the commands count records.
#include "log/reader/log_walk.h"

#include <cstring>
#include <utility>

#include "log/reader/log_error.h"

namespace novex {

void scan_log(const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each) {
    scan_log(open_log_for_reading(path), path, each);
}

void scan_log(FileDescriptor fd, const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each) {
    scan_log_rendered(
        std::move(fd), path, nullptr,
        [&](const LogStretch& s, size_t position, std::string_view) { each(s, position); });
}

void scan_log_rendered(FileDescriptor fd, const std::string& path, const StretchRenderer* renderer,
                       const std::function<void(const LogStretch&, size_t position,
                                                std::string_view rendered)>& each) {
    size_t position = 0;
    const int error = scan_stretches(
        fd.get(),
        [&](const LogStretch& stretch, std::string_view rendered) {
            const bool record = stretch.kind == LogStretch::Kind::Record;
            if (record) ++position;
            each(stretch, record ? position : 0, rendered);
        },
        ScanShape{renderer ? rendered_window : ScanShape{}.window}, renderer);
    if (error != 0) throw LogError("cannot read the log " + path + ": " + std::strerror(error));
}

}  // namespace novex
