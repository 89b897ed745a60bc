// Making a created name last: a new file (or folder) is on disk only once the folder holding
// it has been synced too; until then a power cut can take the name away although the data were
// synced.
#pragma once

#include <string>

namespace novex {

// Syncs the folder holding `path` ("/a/b/c" syncs "/a/b"; a bare name the working folder).
// Returns errno, 0 on success.
int sync_parent_folder(const std::string& path);

// Creates the folders above `path` that are missing ("/a/b/c" creates "/a" and "/a/b"), mode
// 0700, each synced into its parent. Returns errno, 0 on success.
int create_parent_folders(const std::string& path);

}  // namespace novex
