// A file written whole or not at all: the bytes go to a new temporary name beside it, are synced,
// and take the name by a rename, so that a reader (or a failure half-way) never sees a part of
// them and an earlier file of that name stays as it was until the new one is complete.
#pragma once

#include <string>
#include <string_view>

namespace novex {

// Writes `bytes` as `path` (mode 0666 less the umask). Throws LogError "cannot write PATH:
// reason" when the folder cannot take it; the temporary name is removed again.
void write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace novex
