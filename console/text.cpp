/*
 * Upper-casing goes through ascii_upper; equality and joining are std::string's own, embedded
 * zeros included.
 */
#include "console/text.h"

#include "platform/text_encoding.h"

namespace novex {

Text to_upper(const Text& text) {
    return ascii_upper(text);
}

bool equal(const Text& a, const Text& b) {
    return a == b;
}

Text concat(const Text& a, const Text& b) {
    return a + b;
}

}  // namespace novex
