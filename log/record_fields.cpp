// The field names in record order.
#include "log/record_fields.h"

#include <string>

#include "platform/text_encoding.h"

namespace novex {

namespace {

using F = MessageForm;
constexpr NamedField fields[] = {
    {"your_call", &F::your_call},
    {"origin_call", &F::origin_call},
    {"priority", &F::priority},
    {"handling", &F::handling},
    {"date", &F::date},
    {"utc_time", &F::utc_time},
    {"message_number", &F::message_number},
    {"from", &F::from},
    {"from_call", &F::from_call},
    {"to", &F::to},
    {"address_line_1", &F::address_line_1},
    {"address_line_2", &F::address_line_2},
    {"city", &F::city},
    {"state", &F::state},
    {"zip_code", &F::zip_code},
    {"telephone", &F::telephone},
    {"signature", &F::signature},
};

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
