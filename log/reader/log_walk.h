// The walk every command makes over the log: each stretch in order, the records numbered from 1.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "log/reader/log_file.h"
#include "log/reader/log_scanner.h"
#include "log/reader/parallel_scan.h"

namespace novex {

// Calls `each` for every stretch of the log at `path` in order, with the record's position (0
// for the other stretches). Throws LogError when the log cannot be read.
void scan_log(const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each);
// Does the same on a log already opened (open_log_for_reading), so that a command can fail on a
// log it cannot open before it writes anything.
void scan_log(FileDescriptor fd, const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each);
// Does the same with the renderer's work for each stretch done on the threads that read the log
// (parallel_scan.h), and hands its text to `each` with the stretch.
void scan_log_rendered(
    FileDescriptor fd, const std::string& path, const StretchRenderer* renderer,
    const std::function<void(const LogStretch&, size_t position, std::string_view rendered)>& each);

}  // namespace novex
