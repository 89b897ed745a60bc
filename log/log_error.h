// The one way novex-log's commands fail: a message for standard error, and status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace novex {

struct LogError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace novex
