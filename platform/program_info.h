// What a program prints for --help and --version: the text on standard output, before anything
// else of the program runs.
#pragma once

#include <string_view>

namespace novex {

// Writes `text` to standard output and returns the program's exit status: 0 when all of it was
// written, else 1 after "<program>: write error: <reason>" on standard error (a full disk, a
// closed output).
int print_program_info(const char* program, std::string_view text);

}  // namespace novex
