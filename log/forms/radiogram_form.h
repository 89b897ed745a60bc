// One message drawn as the familiar radiogram form, a PDF for printing or for handing to the
// delivering station: the row of preamble boxes with their captions (NUMBER, PRECEDENCE, HX,
// STATION OF ORIGIN, CHECK, PLACE OF ORIGIN, TIME FILED, DATE), the addressee with the
// telephone, the RECEIVED AT block, the text in a grid of five groups a row, each ARL numbered
// radiogram of the text spelled out under the grid for the addressee, the signature, and the
// RECEIVED FROM and SENT TO boxes; those boxes and RECEIVED AT are filled from the handling
// record where it says (form_handling), else left blank for the handling operators.
//
// The first page holds five rows of groups, the 25 a radiogram should not exceed; a longer
// text goes on, in order, onto further pages of rows rather than being cut. Drawn with cairo in
// the DejaVu fonts (fonts-dejavu-core); a text too wide for its box is set smaller until it fits.
#pragma once

#include <string>

#include "log/forms/station_settings.h"
#include "log/reader/handling_record.h"
#include "record/record_parser.h"

namespace novex {

// What the handling boxes show (code page 437); an empty text leaves its place blank.
struct FormHandling {
    std::string received_from, received_date, received_time;  // "K1ABC CTN", "DEC 21", "1415Z"
    std::string sent_to, sent_date, sent_time;
    std::string station, place;  // THIS RADIO MESSAGE WAS RECEIVED AT: the station's call, place
};

// Returns the boxes for a record's handling: RECEIVED FROM and SENT TO from its last entry of each
// kind (the call and the net or mode, the date and time), and for a message the station received,
// the station's call and place (the settings' station and origin) where it was received.
FormHandling form_handling(const RecordHandling& handling, const StationSettings& settings);

// Where fonts-dejavu-core installs the DejaVu fonts.
inline constexpr const char* dejavu_font_folder = "/usr/share/fonts/truetype/dejavu";

// Returns the PDF's bytes. The fonts are read from their files in `font_folder`; one not there is
// found by its name through fontconfig (slower, the same PDF where it finds the same file).
// Throws LogError when cairo cannot be loaded or cannot draw the form.
std::string radiogram_form_pdf(const LogRecord& record, const StationSettings& settings,
                               const FormHandling& handling = {},
                               const std::string& font_folder = dejavu_font_folder);

}  // namespace novex
