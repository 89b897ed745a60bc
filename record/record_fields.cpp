// The field names in record order, taken from the record layout.
#include "record/record_fields.h"

#include <array>
#include <string>

#include "platform/text_encoding.h"
#include "record/message_record.h"

namespace novex {

namespace {

// The fields as the layout holds them.
constexpr auto fields = [] {
    std::array<NamedField, record_field_count()> out{};
    size_t n = 0;
    for_each_record_item([&](const RecordItem& item) {
        if (item.field) out[n++] = NamedField{item.name, item.field};
    });
    return out;
}();

// A field's place among the named fields is its slot in a record as read.
constexpr bool in_slot_order() {
    for (size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].member != record_field_members[k]) return false;
    }
    return true;
}
static_assert(in_slot_order());

}  // namespace

std::span<const NamedField> named_fields() {
    return fields;
}

std::optional<NamedField> field_by_name(std::string_view name) {
    std::string wanted;
    for (char c : name)
        wanted += c == '-' ? '_' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (wanted == "text") return NamedField{"text", nullptr};
    for (const NamedField& field : fields) {
        if (field.name == wanted) return field;
    }
    return std::nullopt;
}

}  // namespace novex
