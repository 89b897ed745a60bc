// The message being composed, kept safe from every end of the program: from the start of its
// entry until its record is whole in the log, an end keeps what was typed so far in the rescue
// file, as a record in the log's own format.
#include "editor/editor.h"
#include "record/message_record.h"

namespace novex {

namespace {

// The form as its record shows it: every field upper-cased, as entry stores it (the field being
// typed when the end came is still as typed). Empty when nothing has been typed at all.
std::string rescued_record(const MessageForm& typed) {
    MessageForm form = typed;
    bool anything = false;
    const auto take = [&](Text& field) {
        anything = anything || !field.empty();
        field = to_upper(field);
    };
    for (RecordLineLayout line : record_head_layout()) {
        for (const RecordItem& item : line) {
            if (item.field != nullptr) take(form.*item.field);
        }
    }
    for (Text& line : form.text_lines) take(line);
    take(form.signature);
    return anything ? format_message_record(form, RecordTarget::Log) : std::string();
}

}  // namespace

MessageGuard::MessageGuard(Console& console, const MessageForm& form) : console_(console) {
    console.set_rescue([&form] { return rescued_record(form); });
}

MessageGuard::~MessageGuard() {
    console_.clear_rescue();
}

}  // namespace novex
