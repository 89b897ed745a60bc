// cairo and the two libraries under it that the form calls (fontconfig, FreeType), loaded with
// dlopen when a form is first drawn, not linked: the commands that draw nothing start without
// relocating cairo and the dozen libraries under it (fontconfig, FreeType, pixman, libpng, X11,
// xcb...). The packages that carry them are declared in the Debian package's dependencies, where
// dpkg-shlibdeps cannot see them.
#pragma once

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace novex {

// The functions of cairo the form draws with, looked up by name.
#define NOVEX_CAIRO_FUNCTIONS(X)             \
    X(cairo_create)                          \
    X(cairo_debug_reset_static_data)         \
    X(cairo_destroy)                         \
    X(cairo_font_face_destroy)               \
    X(cairo_font_face_set_user_data)         \
    X(cairo_font_face_status)                \
    X(cairo_ft_font_face_create_for_ft_face) \
    X(cairo_line_to)                         \
    X(cairo_move_to)                         \
    X(cairo_pdf_surface_create_for_stream)   \
    X(cairo_pdf_surface_set_metadata)        \
    X(cairo_rectangle)                       \
    X(cairo_select_font_face)                \
    X(cairo_set_font_face)                   \
    X(cairo_set_font_size)                   \
    X(cairo_set_line_width)                  \
    X(cairo_set_source_rgb)                  \
    X(cairo_show_page)                       \
    X(cairo_show_text)                       \
    X(cairo_status)                          \
    X(cairo_status_to_string)                \
    X(cairo_stroke)                          \
    X(cairo_surface_destroy)                 \
    X(cairo_surface_finish)                  \
    X(cairo_surface_status)                  \
    X(cairo_text_extents)
// fontconfig's: to let go of the font caches cairo had it fill.
#define NOVEX_FONTCONFIG_FUNCTIONS(X) X(FcFini)
// FreeType's: to read a font from its file.
#define NOVEX_FREETYPE_FUNCTIONS(X) \
    X(FT_Init_FreeType)             \
    X(FT_New_Face)                  \
    X(FT_Done_Face)                 \
    X(FT_Done_FreeType)

// Each function under its own name, so that a call reads as cairo's: cairo.cairo_stroke(cr).
struct CairoLibrary {
#define NOVEX_CAIRO_MEMBER(name) decltype(&::name) name = nullptr;
    NOVEX_CAIRO_FUNCTIONS(NOVEX_CAIRO_MEMBER)
    NOVEX_FONTCONFIG_FUNCTIONS(NOVEX_CAIRO_MEMBER)
    NOVEX_FREETYPE_FUNCTIONS(NOVEX_CAIRO_MEMBER)
#undef NOVEX_CAIRO_MEMBER
};

// Returns cairo's functions, loaded on the first call and kept for the program's life. Throws
// LogError ("cannot draw the form without cairo (libcairo2): " and the loader's reason, or the
// function missing) when cairo, fontconfig or FreeType is not installed, cannot be loaded or
// lacks one of the functions; every later call throws the same.
const CairoLibrary& cairo_library();

}  // namespace novex
