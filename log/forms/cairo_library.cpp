// cairo found by its soname as the dynamic linker would have found it, so that LD_LIBRARY_PATH
// and the system's library folders work as for a linked library.
#include "log/forms/cairo_library.h"

#include <dlfcn.h>

#include <string>

#include "log/reader/log_error.h"

namespace novex {

namespace {

// The names the libraries are installed under (Debian's libcairo2, libfontconfig1, libfreetype6).
constexpr const char* cairo_name = "libcairo.so.2";
constexpr const char* fontconfig_name = "libfontconfig.so.1";
constexpr const char* freetype_name = "libfreetype.so.6";

struct LoadedCairo {
    CairoLibrary library;
    std::string failure;  // empty when every function was found
};

// The library's handle, or nullptr with the loader's reason noted (only the first failure is).
void* open_library(const char* name, std::string& failure) {
    // Lazily bound: the functions used here are looked up below, and the libraries under cairo
    // bind only what drawing calls (binding all of X11 and xcb at once costs a form 0.4 ms).
    void* handle = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr && failure.empty()) {
        const char* why = ::dlerror();
        failure = why != nullptr ? why : std::string(name) + " cannot be loaded";
    }
    return handle;
}

template <typename Function>
void look_up(void* handle, const char* library, const char* name, Function& function,
             std::string& failure) {
    if (handle == nullptr) return;
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr && failure.empty()) failure = std::string(library) + " has no " + name;
}

}  // namespace

const CairoLibrary& cairo_library() {
    static const LoadedCairo loaded = [] {
        LoadedCairo l;
        void* cairo = open_library(cairo_name, l.failure);
        void* fontconfig = open_library(fontconfig_name, l.failure);
        void* freetype = open_library(freetype_name, l.failure);
#define NOVEX_CAIRO_LOOKUP(name) look_up(cairo, cairo_name, #name, l.library.name, l.failure);
        NOVEX_CAIRO_FUNCTIONS(NOVEX_CAIRO_LOOKUP)
#undef NOVEX_CAIRO_LOOKUP
#define NOVEX_FONTCONFIG_LOOKUP(name) \
    look_up(fontconfig, fontconfig_name, #name, l.library.name, l.failure);
        NOVEX_FONTCONFIG_FUNCTIONS(NOVEX_FONTCONFIG_LOOKUP)
#undef NOVEX_FONTCONFIG_LOOKUP
#define NOVEX_FREETYPE_LOOKUP(name) \
    look_up(freetype, freetype_name, #name, l.library.name, l.failure);
        NOVEX_FREETYPE_FUNCTIONS(NOVEX_FREETYPE_LOOKUP)
#undef NOVEX_FREETYPE_LOOKUP
        return l;
    }();
    if (!loaded.failure.empty())
        throw LogError("cannot draw the form without cairo (libcairo2): " + loaded.failure);
    return loaded.library;
}

}  // namespace novex
