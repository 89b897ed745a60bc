// A record laid out as a standard radiogram, for sending by voice, CW or the digital modes:
// the preamble (number, precedence, handling, station of origin, check, time filed, date) on
// one line, the address block, the text in groups of five between BT lines, the signature and
// AR. END, the line that ended entry, is not part of the text; the check is counted from the
// text.
#pragma once

#include <string>
#include <vector>

#include "log/record_parser.h"

namespace novex {

// The radiogram's lines, in code page 437.
std::vector<std::string> radiogram_lines(const LogRecord& record);

// The precedence as a radiogram gives it: R, P, W for ROUTINE, PRIORITY, WELFARE (or their
// first letters), EMERGENCY spelled out; anything else as typed.
std::string radiogram_precedence(std::string_view priority);

}  // namespace novex
