// One message appended to the log through the channels, timed with the log empty and with a
// real log of about 1 GiB written by the editor's record formatter, with the bytes read on the
// way (through the files and by the process).
#pragma once

#include <string>

namespace novex::bench {

inline constexpr const char* log_append_empty = "append/empty log";
inline constexpr const char* log_append_large = "append/1 GiB log";

// Google Benchmark runs named above, `messages` messages each (5 repetitions), with the
// counters log_bytes_read and process_bytes_read per message and median_message_us, the
// median time of one message in the run. Each writes in a folder of its own under the current
// one; the large one appends to `large_log` through a hard link, cut back to its size after
// every message, so the log is as it was when they end.
void register_log_append_benchmarks(int messages, const std::string& large_log);

// The disk's own cost of what writing a message must make lasting, done bare in a new folder
// under `folder`, `runs` times: a new copy written and synced, its folder synced, a record
// appended to a log and synced. The median in milliseconds: a floor under the program's time.
double bare_sync_floor_ms(const std::string& folder, int runs);

}  // namespace novex::bench
