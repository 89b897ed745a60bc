// Checks for the fuzz targets: a broken promise prints what was expected and what was found,
// then aborts, so that libFuzzer keeps the input that shows it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace novex::fuzz {

// Bytes as C-style escapes, for messages.
inline std::string shown(const std::string& bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

[[noreturn]] inline void fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what.c_str());
    std::abort();
}

}  // namespace novex::fuzz

// The checking code of a target is left out of the coverage that guides the fuzzer: it only
// slows every input down and leads the search into the checks instead of the code under test.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

#define FUZZ_CHECK(cond, what)                                                                  \
    do {                                                                                        \
        if (!(cond)) ::novex::fuzz::fail(__FILE__, __LINE__, std::string(#cond ": ") + (what)); \
    } while (0)
