// The texts of the system's error numbers, as the fatal-error report shows them.
#pragma once

#include "platform/machine.h"

namespace novex {

// The text of an error number; "Unprintable error" for a number without one.
const char* error_text(int code);
inline const char* error_text(ErrorCode code) {
    return error_text(static_cast<int>(code));
}

}  // namespace novex
