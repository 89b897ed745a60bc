#include "platform/process/plain_keys_for_child.h"

namespace novex {

RunResult PlainKeysForChild::run(const std::string& path, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, ScreenState& screen) {
    keyboard_.suspend_keyboard_protocol();
    const RunResult result = runner_.run(path, args, env, screen);
    keyboard_.resume_keyboard_protocol();
    return result;
}

}  // namespace novex
