// The command interpreter's child given the keyboard in its plain form: the child reads keys as
// any terminal sends them, not in the progressive keyboard protocol the editor reads them in.
#pragma once

#include "platform/machine.h"
#include "platform/terminal/tty_keyboard.h"

namespace novex {

// A runner around another that switches the keyboard protocol off for the run and on again
// after it, whatever the run returns.
class PlainKeysForChild : public ProcessRunner {
  public:
    PlainKeysForChild(ProcessRunner& runner, TtyKeyboard& keyboard)
        : runner_(runner), keyboard_(keyboard) {}
    RunResult run(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, ScreenState& screen) override;

  private:
    ProcessRunner& runner_;
    TtyKeyboard& keyboard_;
};

}  // namespace novex
