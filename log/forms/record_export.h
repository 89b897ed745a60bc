// A record as JSON and as CSV, as `list --json` and `list --csv` give it: every field by its
// name (record/record_fields.h), the text lines before END, the signature and the check; and
// where the log has a handling record with entries, what it says of the record: in JSON every
// entry ("handled"), in CSV the last entry of each kind in columns of their own.
#pragma once

#include "log/reader/handling_record.h"
#include "log/reader/log_scanner.h"
#include "log/reader/output.h"

namespace novex {

// Writes a record's JSON object after its position: `,"offset":...}`.
void write_json_record(Output& out, const LogStretch& s);
// The same with the record's entries of the handling record (`handling`, the whole file):
// `,"handled":[...]}`.
void write_json_record(Output& out, const LogStretch& s, const HandlingFile& handling);

// Writes the CSV heading row.
void write_csv_heading(Output& out, bool with_handling = false);
// Writes a record's CSV row after its position. Unless `raw`, a field that a spreadsheet would
// take for a formula is given a leading "'".
void write_csv_record(Output& out, const LogStretch& s, bool raw,
                      const HandlingFile* handling = nullptr);

}  // namespace novex
