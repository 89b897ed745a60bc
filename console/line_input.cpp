// PLACEHOLDER until line input is built.
#include "console/console.h"
namespace novex {
Text Console::read_line(const Text& prompt) {
    for (char c : prompt) put_char(static_cast<uint8_t>(c));
    present();
    Text line;
    Key key;
    while (machine_.keyboard.read_key(key, std::nullopt) == KeyEvent::Key) {
        if (key.is_ascii() && key.code == 13) break;
        if (key.is_ascii()) { line += static_cast<char>(key.code); put_char(key.code); }
    }
    new_line();
    return line;
}
}  // namespace novex
