// Texts: sequences of 8-bit code page 437 codes, as line input returns them and files receive
// them. Compared only for exact equality; upper-cased only from a to z.
#pragma once

#include <string>

namespace novex {

using Text = std::string;

// A copy in which only a to z (codes 97..122) become A to Z; every other code is kept.
Text to_upper(const Text& text);
// Same length and the same codes in the same order.
bool equal(const Text& a, const Text& b);
Text concat(const Text& a, const Text& b);

}  // namespace novex
