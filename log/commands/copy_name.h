// The name under which the editor writes a message's copy, as a file of the log's folder: the
// message number through the editor's name rules (upper case, eight and three characters). A
// number that names a place of its own (a separator, a drive, "..") is not followed: a record
// is text from anywhere, and novex-log reads or writes only what the editor would have written
// beside the log.
#pragma once

#include <string>

namespace novex {

struct CopyName {
    std::string name;
    std::string refused;  // why no copy beside the log answers to the number (verify's words)
    bool device = false;  // the copy goes to a device (PRN, NUL, COM1: ...)
};

CopyName copy_name(const std::string& number);

}  // namespace novex
