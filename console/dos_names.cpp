#include "console/dos_names.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace novex {

namespace {

// This machine has one drive and it is the current one.
constexpr char current_drive = 'C';
constexpr size_t max_full_path = 129;

struct NamedDevice {
    const char* letters;
    DeviceName device;
};

constexpr NamedDevice named_devices[] = {
    {"KYBD", DeviceName::Kybd}, {"SCRN", DeviceName::Scrn}, {"CONS", DeviceName::Cons},
    {"COM1", DeviceName::Com1}, {"COM2", DeviceName::Com2}, {"LPT1", DeviceName::Lpt1},
    {"LPT2", DeviceName::Lpt2}, {"LPT3", DeviceName::Lpt3}, {"PIPE", DeviceName::Pipe},
};

// Control codes, the eleven characters file names never hold, and the wildcards.
bool refused_in_names(uint8_t c) {
    return c < 32 || (c < 128 && std::strchr("\"+,:;<=>[]|*?", c) != nullptr);
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (is_separator(c)) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// One typed file or directory name (neither "." nor ".."), upper-cased, into eight characters
// and a three-character extension. False when the name breaks the rules.
bool shape_component(std::string& name) {
    for (char c : name) {
        if (refused_in_names(static_cast<uint8_t>(c))) return false;
    }
    if (name[0] == '.') return false;  // "...", ".EXT", "..X"
    const size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (extension.find('.') != std::string::npos) return false;
    if (base.size() > 8) {
        // The ninth character begins the extension, so a typed point is a second one.
        if (dot != std::string::npos) return false;
        extension = base.substr(8);
        base.resize(8);
    }
    if (extension.size() > 3) extension.resize(3);
    name = extension.empty() ? base : base + "." + extension;
    return true;
}

NormalisedName failure(ErrorCode code) {
    NormalisedName n;
    n.error = code;
    return n;
}

}  // namespace

NormalisedName normalise_name(const Text& name, FileSystem& files) {
    if (name.empty()) return failure(ErrorCode::BadFileNameOrNumber);

    if (name.size() >= 5 && name[4] == ':') {
        const Text letters = to_upper(name.substr(0, 4));
        for (const NamedDevice& d : named_devices) {
            if (letters == d.letters) {
                NormalisedName n;
                n.is_device = true;
                n.device = d.device;
                n.device_rest = name.substr(5);
                return n;
            }
        }
    }

    char drive = current_drive;
    Text rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        drive = to_upper(name.substr(0, 1))[0];
        rest = name.substr(2);
    }
    const std::optional<std::string> current = files.current_directory(drive);
    if (!current) return failure(ErrorCode::DeviceUnavailable);

    const bool absolute = !rest.empty() && is_separator(rest[0]);
    std::vector<std::string> path;
    if (!absolute) {
        for (std::string& part : split(*current)) {
            if (!part.empty()) path.push_back(std::move(part));
        }
    }
    // The path limit counts what was typed: a name relative to the current directory as if that
    // directory were the root, a name with a drive or from the root in full. The directories
    // of the working folder that the name keeps are left out of the count.
    const bool counts_in_full = absolute || (name.size() >= 2 && name[1] == ':');
    size_t kept_current = counts_in_full ? 0 : path.size();

    std::vector<std::string> typed = split(to_upper(absolute ? rest.substr(1) : rest));
    bool names_directory = false;
    for (size_t i = 0; i < typed.size(); ++i) {
        std::string& part = typed[i];
        const bool last = i + 1 == typed.size();
        names_directory = last;
        if (part.empty()) {
            if (!last) return failure(ErrorCode::BadFileName);
        } else if (part == ".") {
        } else if (part == "..") {
            if (path.empty()) return failure(ErrorCode::BadFileName);
            path.pop_back();
            kept_current = std::min(kept_current, path.size());
        } else {
            if (!shape_component(part)) return failure(ErrorCode::BadFileName);
            path.push_back(part);
            names_directory = false;
        }
    }

    NormalisedName n;
    n.full_path = std::string(1, drive) + ":";
    for (const std::string& part : path) n.full_path += "\\" + part;
    if (names_directory || path.empty()) n.full_path += "\\";
    std::string counted = std::string(1, drive) + ":";
    for (size_t i = kept_current; i < path.size(); ++i) counted += "\\" + path[i];
    if (names_directory || path.size() == kept_current) counted += "\\";
    if (counted.size() > max_full_path) return failure(ErrorCode::BadFileName);
    return n;
}

}  // namespace novex
