// DOS's file commands, built into the interpreter: DIR, COPY, DEL (ERASE), REN (RENAME),
// MD (MKDIR) and RD (RMDIR).
//
// Names go through the rules TYPE uses: a DOS or relative path found case-insensitively
// (resolve_dos_path), the reserved device names (PRN, NUL, CON, COM1 ...) taken as the devices
// they are. In the last component of a name, `*` and `?` match as DOS matches them: against the
// name and the extension apart ("NOVEX" alone is "NOVEX.*", "*.*" is every file), in any case.
// Files whose names begin with a dot are hidden, as DOS hides its hidden files.
//
// Each command writes its output through `write`, and DOS's messages ("File not found", "Path not
// found", "Required parameter missing", "Too many parameters - X", "Access denied", "File
// creation error", "Insufficient disk space", "Duplicate file name or file not found",
// "Unable to create directory", "Invalid path, not directory, or directory not empty", "Write
// fault error writing device PRN", ...) through `message`; it returns 0, or 1 after a message.
// Nothing is half done where it can be avoided: COPY writes a file under a temporary name and
// renames it over the destination only when it is whole, and REN never replaces a file.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace novex::shell {

struct FileCommandIo {
    // The command's output; false when it cannot go on (a Ctrl-C, a write error).
    std::function<bool(const std::string&)> write;
    // One of DOS's messages, without its line end.
    std::function<void(const std::string&)> message;
    // The question shown and a line answered by the operator (DEL's "Are you sure"); nothing
    // at the end of the input.
    std::function<std::optional<std::string>(const std::string& question)> ask;
    // True once a Ctrl-C asked the command to stop.
    std::function<bool()> interrupted;
    // Whether the output is a terminal: names are then shown as TYPE shows text, control codes
    // as symbols.
    bool terminal = false;
};

// Whether `name` (a file name, no path) matches `pattern` (DOS wildcards, any case).
bool dos_wildcard_match(const std::string& pattern, const std::string& name);

// The name REN gives `name` for the new name `pattern`: `?` keeps the character of the old name
// at that place, `*` the rest of the old name's part (name or extension).
std::string dos_wildcard_rename(const std::string& pattern, const std::string& name);

int dir_command(const std::string& arguments, const FileCommandIo& io);
int copy_command(const std::string& arguments, const FileCommandIo& io);
int del_command(const std::string& arguments, const FileCommandIo& io);
int ren_command(const std::string& arguments, const FileCommandIo& io);
int md_command(const std::string& arguments, const FileCommandIo& io);
int rd_command(const std::string& arguments, const FileCommandIo& io);

}  // namespace novex::shell
