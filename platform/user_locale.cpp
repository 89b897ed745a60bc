#include "platform/user_locale.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

namespace novex {

namespace {

bool names_utf8(const char* s) {
    if (!s) return false;
    std::string v(s);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

}  // namespace

bool locale_is_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        utf8 = names_utf8(nl_langinfo(CODESET));
    } else {
        for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) {
                utf8 = names_utf8(v);
                break;
            }
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

}  // namespace novex
