// A logged message as a Winlink message: the radiogram as its plain-text body, a subject that a
// traffic handler recognises at a glance, and the addresses checked before pat sees them.
// Winlink carries plain text as ISO-8859-1, so the code page 437 texts are converted to the
// UTF-8 that pat's compose reads (and turns into ISO-8859-1); a character that ISO-8859-1
// cannot carry goes as its nearest ASCII and is reported.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/record_parser.h"

namespace novex {

// The default subject: "NR", the message number, the precedence and the addressee's city and
// state, the empty ones left out (code page 437).
std::string winlink_subject(const LogRecord& record);

struct CarriedText {
    std::string utf8;
    std::vector<uint8_t> uncarried;  // the code page 437 codes sent as ASCII, each once
};
CarriedText carried_text(std::string_view cp437);

// The characters of a UTF-8 text (a subject given on the command line) that ISO-8859-1 cannot
// carry, each once, as UTF-8; pat sends each as "?". A byte that is not UTF-8 counts as one.
std::vector<std::string> uncarried_utf8(std::string_view utf8);

// Why an address cannot be handed to pat (empty, a blank or control character, a list, an
// option, a lone "@"); nullopt for one that can.
std::optional<std::string> address_fault(std::string_view address);

// Why a subject given on the command line cannot go into a message header (a control
// character); nullopt for one that can.
std::optional<std::string> subject_fault(std::string_view subject);

// Returns a digest of a message number and its text, by which a message handed over before is
// known again.
std::string message_digest(std::string_view message_number, std::string_view text);

}  // namespace novex
