// One message drawn as the familiar radiogram form, a PDF for printing or for handing to the
// delivering station: the row of preamble boxes with their captions (NUMBER, PRECEDENCE, HX,
// STATION OF ORIGIN, CHECK, PLACE OF ORIGIN, TIME FILED, DATE), the addressee with the
// telephone, the RECEIVED AT block, the text in a grid of five groups a row, the signature,
// and the RECEIVED and SENT boxes left blank for the handling operators.
//
// The first page holds five rows of groups, the 25 a radiogram should not exceed; a longer
// text goes on, in order, onto further pages of rows rather than being cut. Drawn with cairo in
// the DejaVu fonts (fonts-dejavu-core); a text too wide for its box is set smaller until it fits.
#pragma once

#include <string>

#include "log/forms/station_settings.h"
#include "record/record_parser.h"

namespace novex {

// The PDF's bytes. Throws LogError when cairo cannot draw it.
std::string radiogram_form_pdf(const LogRecord& record, const StationSettings& settings);

}  // namespace novex
