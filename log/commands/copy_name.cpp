// The copy's name: the editor's name rules with the log's folder as the root of drive C:.
#include "log/commands/copy_name.h"

#include <memory>
#include <optional>

#include "console/dos_names.h"
#include "platform/files/dos_file_system.h"

namespace novex {

namespace {

// The log's folder as drive C:'s root, so that the name rules give a name within it.
class FolderAsRoot : public FileSystem {
  public:
    std::optional<std::string> current_directory(char drive) override {
        return drive == 'C' ? std::optional<std::string>("\\") : std::nullopt;
    }
    ErrorCode open(const std::string&, OpenMode, std::unique_ptr<File>&) override {
        return ErrorCode::PathNotFound;
    }
    ErrorCode open_device(DeviceName, const std::string&, std::unique_ptr<File>&) override {
        return ErrorCode::DeviceUnavailable;
    }
};

}  // namespace

CopyName copy_name(const std::string& number) {
    CopyName out;
    const size_t slash = number.find_last_of("\\/:");
    const std::string last = slash == std::string::npos ? number : number.substr(slash + 1);
    FolderAsRoot root;
    const NormalisedName n = normalise_name(number, root);
    if (reserved_device_of(last) || (n.error == ErrorCode::None && n.is_device)) {
        out.device = true;
    } else if (slash != std::string::npos || number == "." || number == "..") {
        out.refused = "the copy's name leaves the log's folder; not looked at";
    } else if (n.error != ErrorCode::None || !n.full_path.starts_with("C:\\") ||
               n.full_path.find('\\', 3) != std::string::npos || n.full_path.size() == 3) {
        out.refused = "the number is not a name the editor writes a copy under; not looked at";
    } else {
        out.name = n.full_path.substr(3);
    }
    return out;
}

}  // namespace novex
