// The name rules of the output channels: what the operator typed becomes either one of the named
// devices (four letters and a colon) or a full DOS path, upper-cased,
// with "." and ".." worked out and every component cut to eight characters and a three-character
// extension. The path limit of 129 characters counts what was typed: a name relative to the
// current directory as "C:\" and the typed part (so a working folder of any depth works), a
// name with a drive or from the root in full. Pure: the only thing asked of the machine is a
// drive's current directory.
#pragma once

#include <string>

#include "console/text.h"
#include "platform/machine.h"

namespace novex {

struct NormalisedName {
    ErrorCode error = ErrorCode::None;  // None: the name is good
    bool is_device = false;
    DeviceName device = DeviceName::Kybd;  // when is_device
    std::string device_rest;               // what follows the device's colon
    // When not a device: "C:\DIR\NAME.EXT". A name that ends in a directory ("C:", "..", "X\")
    // keeps a trailing "\" so that the file system sees it names a directory.
    std::string full_path;
};

// Fails with "Bad file name or number" (empty), "Bad file name" (the character, dot, length and
// ".." rules) or "Device unavailable" (a drive without a current directory).
NormalisedName normalise_name(const Text& name, FileSystem& files);

}  // namespace novex
