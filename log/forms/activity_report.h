// The station's monthly Station Activity Report: the traffic counts the ARRL asks each station
// for (ARRL Methods and Practices Guidelines, chapter 7.2.1, from the Public Service
// Communications Manual), counted from the log and the handling record:
//
//   ORIGINATED  a message the station took from a third party to send: a record of the log
//               that was not received (no RECEIVED entry) and whose sender is not the station
//               itself (FROM CALL is not YOUR CALL); in the month of its date;
//   RECEIVED    a message received over the air: each RECEIVED entry, in its month;
//   SENT        a message sent over the air to another station: each SENT entry, in its month;
//   DELIVERED   a message delivered to a third party, off the air: each DELIVERED entry of a
//               record that was also received (no delivered point without a received one);
//   TOTAL       the four added.
//
// A message handed to pat's outbox is not yet sent over the air, so its OUTBOX entry counts
// nothing; a line says so, as for every message of the month that has no handling to count
// from, its own messages and a delivery of a message that was never received.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "log/reader/handling_record.h"
#include "record/message_form.h"

namespace novex {

struct ReportRecord {
    size_t position = 0;
    MessageForm form;
    std::optional<std::string> month;  // YYYY-MM of its date, when the date gives one
    std::vector<HandlingEntry> entries;
};

struct ActivityReport {
    std::string month;  // YYYY-MM
    size_t originated = 0, received = 0, sent = 0, delivered = 0;
    size_t total() const { return originated + received + sent + delivered; }
    // "#3 NR 44: why it adds nothing", one for each message of the month that adds less than
    // its handling would suggest (code page 437).
    std::vector<std::string> not_counted;
};

ActivityReport count_activity(const std::vector<ReportRecord>& records, const std::string& month);

}  // namespace novex
