// A radiogram received from elsewhere, read into the message form the editor fills, with what
// the form has no field for (the place of origin, the check as received, whom it came from)
// beside it for the handling record. Two layouts are read:
//
//  - the radiogram as text, as `novex-log radiogram` writes it and as flmsg's plain text gives
//    it: the preamble on one line ("NR" optional; number, precedence, handling, station of
//    origin, check, place of origin, time filed, date), the address lines, BT, the text, BT, the
//    signature, AR;
//  - flmsg's radiogram file (.m2s): `<flmsg>` and the version, `<radiogram>`, then each field as
//    its tag, its length in bytes, a blank and the value.
//
// The address lines fill the form as `novex-log radiogram` lays them out: the first is the
// addressee (TO), a last one that is a telephone number (digits, blanks, "()-.+" and no letter,
// seven digits at least) the telephone, the last other one the city line (its last word the zip
// code when it holds a digit, the word before it the state when that is two letters), and those
// between the two address lines. The text keeps its lines; one of fewer than twelve lines ends
// with END, as the editor ends a text. Every field is upper-cased as the editor upper-cases it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "record/message_form.h"

namespace novex {

struct ReceivedMessage {
    MessageForm form;  // your_call, from and from_call left empty: the message does not carry them
    // As received (code page 437): the place of origin and the check; whom it came from, through
    // what, when (YYYY-MM-DDTHH:MMZ), where the file says.
    std::string place_of_origin, check;
    std::string received_from, received_by, received_at;
};

// The message in `utf8`, the radiogram's text layout. Throws LogError saying in one sentence
// what is missing or does not fit the record.
ReceivedMessage parse_radiogram_text(std::string_view utf8);

// The message in `m2s`, an flmsg radiogram file. Throws LogError the same way, and for a file
// that is cut short or is not flmsg's radiogram.
ReceivedMessage parse_flmsg_file(std::string_view m2s);

// Why the form cannot be a record as the editor writes it: a field longer than a typed field
// (255 characters), more text lines than the form holds, a line END inside the text, a
// character the log cannot hold (a line end, the end-of-file mark); nullopt when it fits.
std::optional<std::string> record_misfit(const MessageForm& form);

}  // namespace novex
