// The service messages a station sends back to a message's station of origin, as new messages
// of its own (ARRL Numbered Radiograms, FSD-3; handling instructions, FSD-218):
//
//  - undeliverable: ARL SIXTY SEVEN, "Your message number ___ undeliverable because of ___.
//    Please advise." (FSD-3), its blanks filled after the spelled-out number: the message's
//    number, then the reason;
//  - the delivery report that HXC asks for ("Report date and time of delivery to originating
//    station", FSD-218): ARL FORTY SEVEN, "Reference your message number ___ to ___ delivered
//    on ___ at ___ UTC." (FSD-3): the number, the addressee, the date and the time (UTC).
//
// Each is addressed to the station of origin (its call as the addressee), comes from this
// station (YOUR CALL, ORIGIN CALL and the signature are its call), carries the precedence of the
// message it answers, and its text is laid out five groups a line.
#pragma once

#include <string>

#include "record/message_form.h"

namespace novex {

struct ServiceOrigin {
    std::string call;    // this station's call (code page 437)
    std::string number;  // the service message's own number
    std::string date;    // as the preamble gives it: "DEC 21"
    std::string time;    // "1415Z"
};

// The ARL SIXTY SEVEN message about `original`, for `reason`.
MessageForm undeliverable_message(const MessageForm& original, const std::string& reason,
                                  const ServiceOrigin& origin);

// The ARL FORTY SEVEN message about `original`, delivered at `delivered_at`
// (YYYY-MM-DDTHH:MMZ).
MessageForm delivery_report(const MessageForm& original, const std::string& delivered_at,
                            const ServiceOrigin& origin);

// A time as an entry holds it (YYYY-MM-DDTHH:MMZ) as the preamble's date ("DEC 21") and time
// ("1415Z").
std::string preamble_date(const std::string& at);
std::string preamble_time(const std::string& at);

}  // namespace novex
