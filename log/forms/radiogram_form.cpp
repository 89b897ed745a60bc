// The form's layout, in PDF points on a US Letter page.
#include "log/forms/radiogram_form.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "log/forms/cairo_library.h"
#include "log/forms/radiogram.h"
#include "log/forms/service_message.h"
#include "log/reader/log_error.h"
#include "platform/cp437.h"
#include "platform/text_encoding.h"
#include "record/arl_texts.h"
#include "record/text_groups.h"

namespace novex {

namespace {

constexpr double page_width = 612, page_height = 792, margin = 36;
constexpr double content_width = page_width - 2 * margin;
constexpr size_t groups_per_row = 5;
constexpr size_t first_page_rows = 5;
constexpr size_t further_page_rows = 22;
constexpr double row_height = 30, caption_height = 12;
constexpr double meaning_size = 8, meaning_leading = 11;

constexpr const char* sans = "DejaVu Sans";
constexpr const char* mono = "DejaVu Sans Mono";

std::string utf8_of_cp437(std::string_view cp437) {
    std::string out;
    for (char c : cp437) append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(c)));
    return out;
}

// The fonts a form is drawn in, and every cache of fonts cairo and fontconfig fill for it, from
// the first use to the end of the form: a form is drawn once a run, and a leak checker then sees
// nothing left. Each face is read straight from its file where the file is in the folder given:
// finding it through fontconfig by its name parses fontconfig's configuration, which costs more
// than the rest of the form. A face whose file is not there is found by its name, as fontconfig
// finds it (the same file where fonts-dejavu-core is installed, and then the same PDF).
class FormFonts {
  public:
    FormFonts(const CairoLibrary& cairo, std::string folder)
        : cairo_(cairo), folder_(std::move(folder)) {}
    FormFonts(const FormFonts&) = delete;
    FormFonts& operator=(const FormFonts&) = delete;
    ~FormFonts() {
        for (cairo_font_face_t* face : faces_)
            if (face != nullptr) cairo_.cairo_font_face_destroy(face);
        // cairo lets go of the last font faces here, each FreeType face with it.
        cairo_.cairo_debug_reset_static_data();
        cairo_.FcFini();
        if (freetype_ != nullptr) cairo_.FT_Done_FreeType(freetype_);
    }

    // The face of the family and weight read from its file, else nullptr.
    cairo_font_face_t* face(std::string_view family, cairo_font_weight_t weight) {
        for (size_t k = 0; k < font_files.size(); ++k) {
            if (font_files[k].family != family || font_files[k].weight != weight) continue;
            if (!tried_[k]) {
                tried_[k] = true;
                faces_[k] = open(font_files[k].file);
            }
            return faces_[k];
        }
        return nullptr;
    }

  private:
    struct FontFile {
        std::string_view family;
        cairo_font_weight_t weight;
        const char* file;
    };
    // The files as fonts-dejavu-core names them.
    static constexpr std::array<FontFile, 4> font_files = {{
        {sans, CAIRO_FONT_WEIGHT_NORMAL, "DejaVuSans.ttf"},
        {sans, CAIRO_FONT_WEIGHT_BOLD, "DejaVuSans-Bold.ttf"},
        {mono, CAIRO_FONT_WEIGHT_NORMAL, "DejaVuSansMono.ttf"},
        {mono, CAIRO_FONT_WEIGHT_BOLD, "DejaVuSansMono-Bold.ttf"},
    }};

    cairo_font_face_t* open(const char* file) {
        if (freetype_ == nullptr && cairo_.FT_Init_FreeType(&freetype_) != 0) {
            freetype_ = nullptr;
            return nullptr;
        }
        FT_Face ft = nullptr;
        if (cairo_.FT_New_Face(freetype_, (folder_ + "/" + file).c_str(), 0, &ft) != 0)
            return nullptr;
        cairo_font_face_t* face = cairo_.cairo_ft_font_face_create_for_ft_face(ft, 0);
        // The FreeType face is done with when cairo lets go of its own.
        if (cairo_.cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
            cairo_.cairo_font_face_set_user_data(face, &freetype_face_key, ft, done_with_face) !=
                CAIRO_STATUS_SUCCESS) {
            cairo_.cairo_font_face_destroy(face);
            cairo_.FT_Done_Face(ft);
            return nullptr;
        }
        return face;
    }
    static void done_with_face(void* ft) { cairo_library().FT_Done_Face(static_cast<FT_Face>(ft)); }
    static inline cairo_user_data_key_t freetype_face_key{};

    const CairoLibrary& cairo_;
    const std::string folder_;
    FT_Library freetype_ = nullptr;
    std::array<bool, font_files.size()> tried_{};
    std::array<cairo_font_face_t*, font_files.size()> faces_{};
};

class Page {
  public:
    Page(const CairoLibrary& cairo, FormFonts& fonts, cairo_t* cr)
        : cairo_(cairo), fonts_(fonts), cr_(cr) {}

    void box(double x, double y, double w, double h) {
        cairo_.cairo_set_line_width(cr_, 0.8);
        cairo_.cairo_rectangle(cr_, x, y, w, h);
        cairo_.cairo_stroke(cr_);
    }
    void rule(double x, double y, double w) {
        cairo_.cairo_set_line_width(cr_, 0.4);
        cairo_.cairo_move_to(cr_, x, y);
        cairo_.cairo_line_to(cr_, x + w, y);
        cairo_.cairo_stroke(cr_);
    }
    // A box's caption, small, at its top left.
    void caption(double x, double y, std::string_view text) {
        write(x + 3, y + 8.5, text, sans, 6.5, CAIRO_FONT_WEIGHT_NORMAL);
    }
    // `cp437` in the monospaced face, from x (or centred in w), set smaller until it fits w.
    void value(double x, double baseline, double w, std::string_view cp437, bool centred,
               double size = 11) {
        const std::string text = utf8_of_cp437(cp437);
        select(mono, size, CAIRO_FONT_WEIGHT_BOLD);
        cairo_text_extents_t e;
        cairo_.cairo_text_extents(cr_, text.c_str(), &e);
        const double room = w - 6;
        if (e.x_advance > room && e.x_advance > 0) {
            size = size * room / e.x_advance;
            select(mono, size, CAIRO_FONT_WEIGHT_BOLD);
            cairo_.cairo_text_extents(cr_, text.c_str(), &e);
        }
        const double left = centred ? x + (w - e.x_advance) / 2 : x + 3;
        cairo_.cairo_move_to(cr_, left, baseline);
        cairo_.cairo_show_text(cr_, text.c_str());
    }
    // The width `utf8` takes in the face and size given.
    double width_of(std::string_view utf8, const char* face, double size) {
        select(face, size, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_text_extents_t e;
        cairo_.cairo_text_extents(cr_, std::string(utf8).c_str(), &e);
        return e.x_advance;
    }
    void write(double x, double baseline, std::string_view utf8, const char* face, double size,
               cairo_font_weight_t weight) {
        select(face, size, weight);
        cairo_.cairo_move_to(cr_, x, baseline);
        cairo_.cairo_show_text(cr_, std::string(utf8).c_str());
    }
    void centred(double baseline, std::string_view utf8, double size, cairo_font_weight_t weight) {
        select(sans, size, weight);
        cairo_text_extents_t e;
        cairo_.cairo_text_extents(cr_, std::string(utf8).c_str(), &e);
        write((page_width - e.x_advance) / 2, baseline, utf8, sans, size, weight);
    }

  private:
    void select(const char* face, double size, cairo_font_weight_t weight) {
        if (cairo_font_face_t* from_file = fonts_.face(face, weight))
            cairo_.cairo_set_font_face(cr_, from_file);
        else
            cairo_.cairo_select_font_face(cr_, face, CAIRO_FONT_SLANT_NORMAL, weight);
        cairo_.cairo_set_font_size(cr_, size);
    }
    const CairoLibrary& cairo_;
    FormFonts& fonts_;
    cairo_t* cr_;
};

// Rows of groups from `first` on, at most `rows` of them, in a box captioned `title`, from `y`.
double draw_groups(Page& page, double y, const std::vector<std::string>& groups, size_t first,
                   size_t rows, std::string_view title) {
    const double cell = content_width / groups_per_row;
    page.box(margin, y, content_width, caption_height + rows * row_height);
    page.caption(margin, y, title);
    const double top = y + caption_height;
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < groups_per_row; ++c) {
            const double x = margin + c * cell;
            const double row_top = top + r * row_height;
            page.rule(x + 4, row_top + row_height - 6, cell - 8);
            const size_t g = first + r * groups_per_row + c;
            if (g < groups.size()) page.value(x, row_top + row_height - 9, cell, groups[g], true);
        }
    }
    return top + rows * row_height;
}

std::string group_span(size_t first, size_t last) {
    return "GROUPS " + std::to_string(first) + " TO " + std::to_string(last);
}

// The meanings' lines, each meaning broken between words to fit the box.
std::vector<std::string> meaning_lines(Page& page, const std::vector<std::string>& meanings) {
    std::vector<std::string> lines;
    for (const std::string& meaning : meanings) {
        std::string line;
        const std::vector<Text> lines_of_meaning = {meaning};
        for (std::string_view word : text_groups(lines_of_meaning)) {
            const std::string longer =
                line.empty() ? std::string(word) : line + " " + std::string(word);
            if (!line.empty() &&
                page.width_of(utf8_of_cp437(longer), sans, meaning_size) > content_width - 8) {
                lines.push_back(line);
                line = "    " + std::string(word);
            } else {
                line = longer;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

void draw_first_page(Page& page, const LogRecord& record, const RadiogramPreamble& p,
                     const FormHandling& handled, const std::vector<std::string>& groups,
                     size_t pages) {
    page.centred(62, "RADIOGRAM", 24, CAIRO_FONT_WEIGHT_BOLD);
    page.centred(75, "VIA AMATEUR RADIO", 8, CAIRO_FONT_WEIGHT_NORMAL);

    struct Field {
        std::string_view caption;
        const std::string* value;
        double width;
    };
    const std::array<Field, 8> preamble = {{{"NUMBER", &p.number, 50},
                                            {"PRECEDENCE", &p.precedence, 70},
                                            {"HX", &p.handling, 45},
                                            {"STATION OF ORIGIN", &p.station, 90},
                                            {"CHECK", &p.check, 55},
                                            {"PLACE OF ORIGIN", &p.place, 110},
                                            {"TIME FILED", &p.time, 55},
                                            {"DATE", &p.date, 65}}};
    double x = margin;
    const double y = 86;
    for (const Field& f : preamble) {
        page.box(x, y, f.width, 40);
        page.caption(x, y, f.caption);
        page.value(x, y + 31, f.width, *f.value, true);
        x += f.width;
    }

    const MessageForm& f = record.form();
    const double address_top = y + 48, left_width = 300, right_x = margin + left_width + 6;
    page.box(margin, address_top, left_width, 112);
    page.caption(margin, address_top, "TO");
    double line = address_top + 28;
    for (const std::string& text : radiogram_addressee(record)) {
        page.value(margin, line, left_width, text, false);
        line += 20;
    }
    page.box(margin, address_top + 112, left_width, 38);
    page.caption(margin, address_top + 112, "TELEPHONE NUMBER");
    page.value(margin, address_top + 141, left_width, radiogram_field(f.telephone), false);

    const double right_width = margin + content_width - right_x;
    page.box(right_x, address_top, right_width, 150);
    page.caption(right_x, address_top, "THIS RADIO MESSAGE WAS RECEIVED AT");
    double blank = address_top + 40;
    for (const auto& [label, value] :
         {std::pair<std::string_view, const std::string*>{"AMATEUR STATION", &handled.station},
          {"PHONE", nullptr},
          {"NAME", nullptr},
          {"STREET ADDRESS", nullptr},
          {"CITY, STATE, ZIP", &handled.place}}) {
        page.write(right_x + 4, blank, label, sans, 6.5, CAIRO_FONT_WEIGHT_NORMAL);
        page.rule(right_x + 4, blank + 3, right_width - 8);
        if (value && !value->empty())
            page.value(right_x + 76, blank + 1, right_width - 80, *value, false, 9);
        blank += 24;
    }

    const double text_top = address_top + 158;
    const double text_end = draw_groups(page, text_top, groups, 0, first_page_rows, "TEXT");
    if (groups.size() > groups_per_row * first_page_rows) {
        const size_t first_more = groups_per_row * first_page_rows + 1;
        page.write(margin + 3, text_end + 11,
                   "THE TEXT GOES ON, " + group_span(first_more, groups.size()) + ", ON PAGE 2",
                   sans, 7.5, CAIRO_FONT_WEIGHT_BOLD);
    }

    // Each ARL numbered radiogram spelled out for the addressee, under the grid.
    double below_text = text_end + 18;
    std::vector<std::string_view> views(groups.begin(), groups.end());
    if (const std::vector<std::string> meanings = arl_meanings(views); !meanings.empty()) {
        const std::vector<std::string> lines = meaning_lines(page, meanings);
        const double height =
            caption_height + 4 + meaning_leading * static_cast<double>(lines.size());
        page.box(margin, below_text, content_width, height);
        page.caption(margin, below_text,
                     "THE ARL NUMBERED RADIOGRAMS OF THE TEXT, FOR THE ADDRESSEE");
        double baseline = below_text + caption_height + meaning_leading - 2;
        for (const std::string& line : lines) {
            page.write(margin + 4, baseline, utf8_of_cp437(line), sans, meaning_size,
                       CAIRO_FONT_WEIGHT_NORMAL);
            baseline += meaning_leading;
        }
        below_text += height + 8;
    }
    const double signature_top = below_text;
    page.box(margin, signature_top, content_width, 40);
    page.caption(margin, signature_top, "SIGNATURE");
    page.value(margin, signature_top + 31, content_width, radiogram_field(f.signature), false);

    const double handled_top = signature_top + 50, half = content_width / 2;
    struct Handled {
        std::string_view caption;
        double left;
        const std::string *who, *date, *time;
    };
    for (const Handled& h : {Handled{"RECEIVED FROM", margin, &handled.received_from,
                                     &handled.received_date, &handled.received_time},
                             Handled{"SENT TO", margin + half, &handled.sent_to, &handled.sent_date,
                                     &handled.sent_time}}) {
        const double left = h.left;
        page.box(left, handled_top, half, 64);
        page.caption(left, handled_top, h.caption);
        page.rule(left + 4, handled_top + 28, half - 8);
        page.write(left + 4, handled_top + 44, "DATE", sans, 6.5, CAIRO_FONT_WEIGHT_NORMAL);
        page.rule(left + 28, handled_top + 45, half / 2 - 36);
        page.write(left + half / 2, handled_top + 44, "TIME", sans, 6.5, CAIRO_FONT_WEIGHT_NORMAL);
        page.rule(left + half / 2 + 24, handled_top + 45, half / 2 - 28);
        if (!h.who->empty()) page.value(left + 2, handled_top + 25, half - 6, *h.who, false, 10);
        if (!h.date->empty())
            page.value(left + 26, handled_top + 43, half / 2 - 32, *h.date, false, 9);
        if (!h.time->empty())
            page.value(left + half / 2 + 22, handled_top + 43, half / 2 - 24, *h.time, false, 9);
    }
    if (pages > 1)
        page.write(margin, page_height - 24, "PAGE 1 OF " + std::to_string(pages), sans, 7,
                   CAIRO_FONT_WEIGHT_NORMAL);
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

FormHandling form_handling(const RecordHandling& handling, const StationSettings& settings) {
    FormHandling f;
    const auto who = [](const HandlingEntry& e) {
        return e.who + (e.who.empty() || e.by.empty() ? "" : " ") + e.by;
    };
    for (const HandlingEntry& e : handling.entries) {
        if (e.kind == HandlingKind::Received) {
            f.received_from = who(e);
            f.received_date = preamble_date(e.at);
            f.received_time = preamble_time(e.at);
        } else if (e.kind == HandlingKind::Sent) {
            f.sent_to = who(e);
            f.sent_date = preamble_date(e.at);
            f.sent_time = preamble_time(e.at);
        }
    }
    if (handling.received()) {
        f.station = radiogram_field(settings.station.value);
        f.place = radiogram_field(settings.origin.value);
    }
    return f;
}

std::string radiogram_form_pdf(const LogRecord& record, const StationSettings& settings,
                               const FormHandling& handling, const std::string& font_folder) {
    const RadiogramPreamble p = radiogram_preamble(record, settings);
    const std::vector<std::string> groups = radiogram_groups(record);
    const size_t on_first = groups_per_row * first_page_rows;
    const size_t per_further = groups_per_row * further_page_rows;
    const size_t more = groups.size() > on_first ? groups.size() - on_first : 0;
    const size_t pages = 1 + (more + per_further - 1) / per_further;

    const CairoLibrary& cairo = cairo_library();
    FormFonts fonts(cairo, font_folder);
    std::string pdf;
    cairo_surface_t* surface =
        cairo.cairo_pdf_surface_create_for_stream(append, &pdf, page_width, page_height);
    const std::string title = "Radiogram NR " + utf8_of_cp437(p.number);
    cairo.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "novex-log");
    cairo_t* cr = cairo.cairo_create(surface);
    cairo.cairo_set_source_rgb(cr, 0, 0, 0);
    Page page(cairo, fonts, cr);
    draw_first_page(page, record, p, handling, groups, pages);
    for (size_t k = 1; k < pages; ++k) {
        cairo.cairo_show_page(cr);
        const size_t first = on_first + (k - 1) * per_further;
        const size_t last = std::min(groups.size(), first + per_further);
        page.centred(62, "RADIOGRAM NR " + utf8_of_cp437(p.number) + ", THE TEXT GOES ON", 14,
                     CAIRO_FONT_WEIGHT_BOLD);
        const size_t rows = (last - first + groups_per_row - 1) / groups_per_row;
        draw_groups(page, 84, groups, first, rows, "TEXT, " + group_span(first + 1, last));
        page.write(margin, page_height - 24,
                   "PAGE " + std::to_string(k + 1) + " OF " + std::to_string(pages), sans, 7,
                   CAIRO_FONT_WEIGHT_NORMAL);
    }
    cairo.cairo_show_page(cr);
    const cairo_status_t drawn = cairo.cairo_status(cr);
    cairo.cairo_destroy(cr);
    cairo.cairo_surface_finish(surface);
    const cairo_status_t finished = cairo.cairo_surface_status(surface);
    cairo.cairo_surface_destroy(surface);
    if (drawn != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS)
        throw LogError(
            std::string("cannot draw the form: ") +
            cairo.cairo_status_to_string(drawn != CAIRO_STATUS_SUCCESS ? drawn : finished));
    return pdf;
}

}  // namespace novex
