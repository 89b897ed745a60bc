// A record as JSON and as CSV, as `list --json` and `list --csv` give it: every field by its
// name (record/record_fields.h), the text lines before END, the signature and the check.
#pragma once

#include "log/reader/log_scanner.h"
#include "log/reader/output.h"

namespace novex {

// Writes a record's JSON object after its position: `,"offset":...}`.
void write_json_record(Output& out, const LogStretch& s);

// Writes the CSV heading row.
void write_csv_heading(Output& out);
// Writes a record's CSV row after its position. Unless `raw`, a field that a spreadsheet would
// take for a formula is given a leading "'".
void write_csv_record(Output& out, const LogStretch& s, bool raw);

}  // namespace novex
