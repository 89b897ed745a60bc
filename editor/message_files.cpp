// PLACEHOLDER until the message files are written.
#include "editor/editor.h"
namespace novex {
void write_message_files(Console&, EditorState&, const MessageForm&) {}
}  // namespace novex
