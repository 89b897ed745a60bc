// The one way novex-log's commands fail: a message for standard error and the exit status, in
// grep's manner: 2 for an error (a bad argument, a log that cannot be read), 1 when what was
// asked for is not there (no such record).
#pragma once

#include <stdexcept>
#include <string>

namespace novex {

inline constexpr int status_not_found = 1;
inline constexpr int status_error = 2;

struct LogError : std::runtime_error {
    explicit LogError(const std::string& what, int status = status_error)
        : std::runtime_error(what), status(status) {}
    int status;
};

}  // namespace novex
