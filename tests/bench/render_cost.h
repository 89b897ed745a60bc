// The display's own work: CPU time of one present() on an xterm-256color terminal description,
// for a key's echo (one cell) and for a whole new screen, written to /dev/null.
#pragma once

namespace novex::bench {

inline constexpr const char* render_one_cell = "present/one typed character";
inline constexpr const char* render_whole_screen = "present/menu screen after the title box";

void register_render_benchmarks();

}  // namespace novex::bench
