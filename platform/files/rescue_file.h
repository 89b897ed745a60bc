// The rescue file: where a message goes that was being typed when the program had to end before
// its record was whole in the log (a fatal or short report, a break, a signal, a lost terminal).
// It holds records in the log's own format, one after another, each appended whole or not at
// all; the novex-log command lists them and puts them back into a log.
//
// Where it is: $XDG_STATE_HOME/novex/rescued.txt when XDG_STATE_HOME is set to an absolute path,
// else $HOME/.local/state/novex/rescued.txt (HOME from the password database when unset). The
// messages hold names, addresses and telephone numbers, so missing folders are created with mode
// 0700 and the file with mode 0600; an existing file keeps the mode it has.
//
// How it is written: opened for appending, locked as the log is (file_lock.h: the same lock,
// taken before the end is found and held until the close), the bytes written at the end found
// under the lock, the file cut back to that end if any write fails, then the file synced, and
// each folder or file that was created synced into its parent. Readers that only read need no
// lock; a tool that rewrites the file (to drop rescued messages it has put back) takes the lock.
#pragma once

#include <string>

#include "platform/files/log_file_rules.h"

namespace novex {

// The rescue file's path by the rule above; "" when no home folder is known at all.
std::string rescue_file_path();

struct RescueResult {
    bool written = false;  // every byte is in the file and synced
    int error = 0;         // errno of the step that failed when not written (ENOENT: no path)
    std::string path;      // the file written or tried
};

// Appends `bytes` to the rescue file (rescue_file_path()), waiting up to `lock_timeout_ms` for
// the lock (ETIMEDOUT when another holder kept it). Nothing is left of a failed append.
RescueResult append_to_rescue_file(const std::string& bytes, int lock_timeout_ms = lock_wait_ms);

// The same for the file at `path`, creating its missing folders.
RescueResult append_to_rescue_file_at(const std::string& path, const std::string& bytes,
                                      int lock_timeout_ms = lock_wait_ms);

}  // namespace novex
