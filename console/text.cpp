#include "console/text.h"

namespace novex {

Text to_upper(const Text& text) {
    Text out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool equal(const Text& a, const Text& b) { return a == b; }

Text concat(const Text& a, const Text& b) { return a + b; }

}  // namespace novex
