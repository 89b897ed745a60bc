// One message appended to the log through the channels, timed with the log empty and with a
// sparse log of 1 GiB, with the bytes read on the way (through the files and by the process).
#pragma once

namespace novex::bench {

inline constexpr const char* log_append_empty = "append/empty log";
inline constexpr const char* log_append_large = "append/1 GiB log";

// Google Benchmark runs named above, `messages` messages each (5 repetitions), with the
// counters log_bytes_read and process_bytes_read per message and median_message_us, the
// median time of one message in the run. They write in the current folder.
void register_log_append_benchmarks(int messages);

}  // namespace novex::bench
