#include "platform/program_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace novex {

int print_program_info(const char* program, std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
    const int error = errno;
    std::fprintf(stderr, "%s: write error: %s\n", program,
                 error ? std::strerror(error) : "the output was not taken");
    return 1;
}

}  // namespace novex
