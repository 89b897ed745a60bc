// The messages already handed to pat, so that a batch queues each message once: a small text
// file, `winlink-sent`, in the folder of the station settings ($XDG_CONFIG_HOME/novex, else
// ~/.config/novex). One line per message: the digest of its number and text, when it was
// handed over (UTC), the call whose outbox took it, and "NR" with its number for the reader.
//
// The file is read and rewritten under a lock on `winlink-sent.lock` beside it, held from the
// reading to the last rewrite, so two hand-offs at once cannot queue one message twice or lose
// each other's lines. Every rewrite goes to a temporary file, is synced and renamed over the
// file, so a crash leaves the old file or the new one, never part of either.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log/reader/log_file.h"
#include "platform/files/log_file_rules.h"

namespace novex {

struct LedgerEntry {
    std::string digest, when, call, message_number;
};

// Returns the ledger's path; throws LogError when no home folder is known.
std::string winlink_ledger_path();

class WinlinkLedger {
  public:
    // Creates the missing folders, takes the lock (waiting up to `lock_timeout_ms` for
    // another hand-off) and reads the file. Throws LogError when it cannot.
    explicit WinlinkLedger(std::string path, int lock_timeout_ms = lock_wait_ms);
    ~WinlinkLedger();
    WinlinkLedger(const WinlinkLedger&) = delete;
    WinlinkLedger& operator=(const WinlinkLedger&) = delete;

    // Returns the entry of a message handed over before, or nullptr.
    const LedgerEntry* find(std::string_view digest) const;
    // Notes a message handed over and writes the file anew; throws LogError when it cannot.
    void add(LedgerEntry entry);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    FileDescriptor lock_;
    std::vector<std::string> lines_;  // as read, lines not understood kept as they are
    std::vector<LedgerEntry> entries_;
};

}  // namespace novex
