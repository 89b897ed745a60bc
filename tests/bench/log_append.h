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

// Every earlier write of the file system that holds `folder` made to last (syncfs), so that
// the syncs that follow pay for their own writes only. Throws where it fails.
void sync_file_system_of(const std::string& folder);

// The disk's own cost of what writing a message must make lasting, done bare in a new folder
// under `folder`, `runs` times: a new copy written and synced, its folder synced, a record
// appended to a log and synced. The median in milliseconds: a floor under the program's time.
double bare_sync_floor_ms(const std::string& folder, int runs);

// The same calls bare in a folder of `copies` message copies (numbered names, as the editor
// gives them) and in an empty one, by turns, `runs` times each: a new copy's name created among
// the others, the copy and its folder synced, the folder's own log appended and synced. Each run
// starts with the file system's earlier writes on the disk (syncfs, untimed) and ends with its
// copy removed again, in both folders alike. The medians in milliseconds: what the disk itself
// adds for a crowded folder, the peer of the program's figure in one.
struct BareCrowdedAppend {
    double empty_ms = 0, crowded_ms = 0;
};
BareCrowdedAppend bare_append_in_crowded_folder(const std::string& folder, int runs, int copies);

}  // namespace novex::bench
