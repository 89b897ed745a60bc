// The name rules on arbitrary names: every name becomes exactly one of a named device, a full
// path in the 8.3 shape whose typed part has at most 129 characters, or one of the name errors,
// and never crashes.
// A good path is its own normal form, and neither the letter case nor the kind of separator
// typed changes the outcome.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/dos_names.h"
#include "console/error_codes.h"
#include "tests/fuzz/fuzz_check.h"

namespace novex {
namespace {

// Drive C: and a second drive D:, each with a current directory; no other drive exists.
struct TwoDrives : FileSystem {
    std::string c_directory;
    std::optional<std::string> current_directory(char drive) override {
        if (drive == 'C') return c_directory;
        if (drive == 'D') return std::string("\\DATA");
        return std::nullopt;
    }
    ErrorCode open(const std::string&, OpenMode, std::unique_ptr<File>&) override {
        return ErrorCode::PathNotFound;
    }
    ErrorCode open_device(DeviceName, const std::string&, std::unique_ptr<File>&) override {
        return ErrorCode::DeviceUnavailable;
    }
};

const char* const directories[] = {
    "\\",
    "\\WORK",
    "\\HAM\\TRAFFIC\\LOG",
    // A working directory so deep that little room is left for the name.
    ("\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\IIIIIIII"
     "\\JJJJJJJJ\\KKKKKKKK\\LLLLLLLL\\MMMM"),
};

const char* const device_letters[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                      "LPT1", "LPT2", "LPT3", "PIPE"};

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string backslashed(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

bool refused(uint8_t c) {
    return c < 32 || (c != 0 && std::strchr("\"+,:;<=>[]|*?", c) != nullptr);
}

std::optional<int> named_device(const std::string& name) {
    if (name.size() < 5 || name[4] != ':') return std::nullopt;
    for (int i = 0; i < 9; ++i)
        if (upper(name.substr(0, 4)) == device_letters[i]) return i;
    return std::nullopt;
}

std::vector<std::string> components(const std::string& path_after_root) {
    std::vector<std::string> parts(1);
    for (char c : path_after_root) {
        if (c == '\\') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// One file or directory name in its 8.3 shape.
bool shaped(const std::string& part) {
    const size_t dot = part.find('.');
    const std::string base = part.substr(0, dot);
    if (base.empty() || base.size() > 8) return false;
    if (dot == std::string::npos) return true;
    const std::string extension = part.substr(dot + 1);
    return !extension.empty() && extension.size() <= 3 && extension.find('.') == std::string::npos;
}

bool same(const NormalisedName& a, const NormalisedName& b) {
    return a.error == b.error && a.is_device == b.is_device && a.device == b.device &&
           a.device_rest == b.device_rest && a.full_path == b.full_path;
}

std::string describe(const NormalisedName& n) {
    if (n.error != ErrorCode::None) return std::string("error ") + error_text(n.error);
    if (n.is_device)
        return "device " + std::to_string(static_cast<int>(n.device)) + " rest " +
               fuzz::shown(n.device_rest);
    return "path " + fuzz::shown(n.full_path);
}

void check_path(const std::string& name, const NormalisedName& n, TwoDrives& drives) {
    const std::string& p = n.full_path;
    const std::string what = fuzz::shown(name) + " -> " + describe(n);
    // The limit counts what was typed: in full with a drive or from the root, else the part
    // beyond the current directory.
    const bool in_full = (name.size() >= 2 && name[1] == ':') ||
                         (!name.empty() && (name[0] == '\\' || name[0] == '/'));
    const size_t room = in_full ? 129 : 129 + drives.c_directory.size();
    FUZZ_CHECK(p.size() >= 3 && p.size() <= room, what);
    const char drive = name.size() >= 2 && name[1] == ':' ? upper(name.substr(0, 1))[0] : 'C';
    FUZZ_CHECK(p[0] == drive && p[1] == ':' && p[2] == '\\', what);
    for (size_t i = 2; i < p.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(p[i]);
        FUZZ_CHECK(!(c >= 'a' && c <= 'z'), what);
        FUZZ_CHECK(!refused(c) && c != '/', what);
    }
    std::vector<std::string> parts = components(p.substr(3));
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (last && parts[i].empty()) continue;  // a trailing "\": the name is a directory
        FUZZ_CHECK(parts[i] != "." && parts[i] != "..", what);
        FUZZ_CHECK(shaped(parts[i]), what + " at component " + fuzz::shown(parts[i]));
    }
    // A full path is its own normal form, where it is short enough to be typed.
    if (p.size() <= 129) {
        const NormalisedName again = normalise_name(p, drives);
        FUZZ_CHECK(same(again, n), what + " but again -> " + describe(again));
    }
}

}  // namespace
}  // namespace novex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace novex;
    if (size == 0) return 0;
    TwoDrives drives;
    drives.c_directory = directories[data[0] % 4];
    const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);

    const NormalisedName n = normalise_name(name, drives);
    const std::string what = fuzz::shown(name) + " -> " + describe(n);

    // Exactly one outcome.
    const int outcomes = (n.error != ErrorCode::None) + n.is_device + !n.full_path.empty();
    FUZZ_CHECK(outcomes == 1, what);
    FUZZ_CHECK(name.empty() == (n.error == ErrorCode::BadFileNameOrNumber), what);

    const std::optional<int> device = named_device(name);
    FUZZ_CHECK(device.has_value() == n.is_device, what);
    if (n.is_device) {
        FUZZ_CHECK(static_cast<int>(n.device) == *device, what);
        FUZZ_CHECK(n.device_rest == name.substr(5), what);
        return 0;
    }

    if (n.error != ErrorCode::None) {
        FUZZ_CHECK(n.error == ErrorCode::BadFileNameOrNumber || n.error == ErrorCode::BadFileName ||
                       n.error == ErrorCode::DeviceUnavailable,
                   what);
        FUZZ_CHECK(std::strcmp(error_text(n.error), "Unprintable error") != 0, what);
    } else {
        check_path(name, n, drives);
        // Nothing the rules refuse survives into a path.
        const size_t from = name.size() >= 2 && name[1] == ':' ? 2 : 0;
        for (size_t i = from; i < name.size(); ++i)
            FUZZ_CHECK(!refused(static_cast<uint8_t>(name[i])), what);
    }

    // Neither the letter case nor the separator typed changes the outcome.
    const NormalisedName upper_case = normalise_name(upper(name), drives);
    FUZZ_CHECK(same(upper_case, n), what + " but upper-cased -> " + describe(upper_case));
    const NormalisedName back = normalise_name(backslashed(name), drives);
    FUZZ_CHECK(same(back, n), what + " but with \\ -> " + describe(back));
    return 0;
}
