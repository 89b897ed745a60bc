// The worked example, one whole message, for the tests that write it: as the operator types it
// (in small letters) and as the form holds it once typed (in capitals). What each test expects
// of its record stays written out in that test.
#pragma once

#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "record/message_form.h"

namespace novex::testing {

// The fields in the order they are typed: the seven header fields, the nine addressee and
// sender prompts, the text lines and the signature.
struct WorkedExample {
    std::vector<std::string> header = {"n0call", "n0orig", "routine", "hxg",
                                       "mar 5",  "1830z",  "42"};
    std::vector<std::string> addressee = {
        "pat sample", "12 elm street", "apt 3",        "springfield", "il",
        "12345",      "(555)555-0100", "club station", "none"};
    std::vector<std::string> text = {"happy birthday from", "all of us", "end"};
    std::string signature = "sample club";
};

// The form the editor fills from the typed example: every field upper-cased.
inline MessageForm worked_example_form(const WorkedExample& typed = {}) {
    const auto field = [](const std::string& s) { return ascii_upper(s); };
    MessageForm f;
    Text* const header[] = {&f.your_call, &f.origin_call, &f.priority,      &f.handling,
                            &f.date,      &f.utc_time,    &f.message_number};
    Text* const addressee[] = {&f.to,        &f.address_line_1, &f.address_line_2,
                               &f.city,      &f.state,          &f.zip_code,
                               &f.telephone, &f.from,           &f.from_call};
    for (size_t i = 0; i < typed.header.size(); ++i) *header[i] = field(typed.header[i]);
    for (size_t i = 0; i < typed.addressee.size(); ++i) *addressee[i] = field(typed.addressee[i]);
    for (size_t i = 0; i < typed.text.size(); ++i) f.text_lines[i] = field(typed.text[i]);
    f.signature = field(typed.signature);
    return f;
}

}  // namespace novex::testing
