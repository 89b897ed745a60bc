// The user's locale as the environment gives it (LC_ALL, LC_CTYPE, LANG), whatever the process's
// own locale is set to.
#pragma once

namespace novex {

// Whether the user's locale speaks UTF-8; the process's own locale is left as it was.
bool locale_is_utf8();

}  // namespace novex
