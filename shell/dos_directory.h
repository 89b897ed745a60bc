// The DOS name of a Linux folder, as CD and DIR show it.
#pragma once

#include <string>

namespace novex::shell {

// Returns the DOS form of a Linux directory, upper-cased: "/" is "C:\", "/home/op" is
// "C:\HOME\OP".
std::string dos_directory(const std::string& linux_path);

}  // namespace novex::shell
