// The names of a record's fields, as novex-log's JSON and CSV give them and as `search --field`
// takes them: the form's own names, in the order the record holds them.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "record/message_form.h"

namespace novex {

struct NamedField {
    std::string_view name;
    Text MessageForm::*member;
};

// Returns every field but the text lines, in record order (the signature last).
std::span<const NamedField> named_fields();

// A field asked for by name (letter case and "-" for "_" aside): one of named_fields(), or the
// text lines ("text"), which give a NamedField with no member.
std::optional<NamedField> field_by_name(std::string_view name);

}  // namespace novex
