// A Linux folder named as DOS names it.
#include "shell/dos_directory.h"

#include "platform/text_encoding.h"

namespace novex::shell {

std::string dos_directory(const std::string& linux_path) {
    std::string out = "C:";
    std::string part;
    for (char c : linux_path + "/") {
        if (c == '/') {
            if (!part.empty()) {
                out += '\\';
                out += ascii_upper(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    return out == "C:" ? "C:\\" : out;
}

}  // namespace novex::shell
