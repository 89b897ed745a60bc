// The station's handling record: what the station did with each message of the log, kept in a
// file of its own beside the log, so that the log's bytes never change.
//
// Its name follows the log's: the log's name with the extension .HND (NOVEX.HND beside
// NOVEX.TXT), found in the log's folder whatever its letter case, created in capitals. Each line
// is one entry, code page 437 like the log, its fields separated by tabs and ended by CR LF:
//
//   H1 KIND OFFSET DIGEST AT WHO BY ORIGIN CHECK SOURCE NUMBER
//
// KIND is RECEIVED (from WHO, a call, through BY, a net or mode), SENT (to WHO through BY),
// DELIVERED (to WHO, a name, BY how) or OUTBOX (handed to pat's outbox BY, a call, for WHO, the
// addresses). OFFSET and DIGEST tie the entry to one record: where it starts in the log and a
// digest of its bytes. AT is the time, YYYY-MM-DDTHH:MMZ in UTC. ORIGIN and CHECK are the place
// of origin and the check as received, which the record has no field for. SOURCE names an
// imported message's file, so that it is imported once. NUMBER repeats the record's message
// number for a reader of the file.
//
// Entries are appended whole under the log's lock discipline (platform/files/file_lock.h): the
// lock is taken right after the open, the end found under it, the entries written in one write
// and synced. A writer killed in its write can leave only the start of a line, without its CR
// LF: a reader does not count it, verify names it, and the next writer cuts it off first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "log/reader/log_file.h"

namespace novex {

enum class HandlingKind : uint8_t { Received, Sent, Delivered, Outbox };

struct HandlingEntry {
    HandlingKind kind = HandlingKind::Received;
    uint64_t record_offset = 0;
    std::string record_digest;
    std::string at;  // YYYY-MM-DDTHH:MMZ
    std::string who, by, origin, check, source;
    std::string message_number;
};

// The word a kind is written as, and back.
std::string_view handling_kind_word(HandlingKind kind);
std::optional<HandlingKind> handling_kind_of(std::string_view word);

// The digest that ties an entry to a record's bytes as stored (16 hexadecimal digits).
std::string record_digest(std::string_view record_bytes);

// The handling record's path for the log at `log_path`. Throws LogError when the log's own name
// ends in .HND.
std::string handling_path(const std::string& log_path);

// Why a value cannot go into an entry (a tab, a line end, an end-of-file mark); nullopt when it
// can. Values are code page 437.
std::optional<std::string> handling_value_fault(std::string_view value);

// The line of an entry, CR LF included, and an entry read back from a line without its CR LF.
std::string format_handling_entry(const HandlingEntry& entry);
std::optional<HandlingEntry> parse_handling_entry(std::string_view line);

struct HandlingFile {
    std::string path;
    std::vector<HandlingEntry> entries;
    // The lines that are not entries ("line N: why"); a line cut short by a killed writer is
    // one of them.
    std::vector<std::string> problems;
};

// The entries of `bytes`, the file's contents.
HandlingFile parse_handling_file(std::string_view bytes);

// The handling record beside the log; a missing file has no entries. Throws LogError when it
// cannot be read.
HandlingFile read_handling(const std::string& log_path);

// What the handling record says of one record of the log: its entries in the order written,
// and the place of origin and the check as received (from the last entry that gives them).
struct RecordHandling {
    std::vector<HandlingEntry> entries;
    std::string place_of_origin, check_as_received;
    bool received() const;
};
RecordHandling handling_of(const HandlingFile& file, uint64_t record_offset,
                           std::string_view record_bytes);

// The handling record opened for appending: created when missing (its name made to last), the
// lock taken and a cut-off line left by a killed writer removed, its entries read under the
// lock. The lock is held until the writer goes. Throws LogError when the file cannot be opened,
// locked or read.
class HandlingWriter {
  public:
    explicit HandlingWriter(const std::string& log_path);
    HandlingWriter(const HandlingWriter&) = delete;
    HandlingWriter& operator=(const HandlingWriter&) = delete;

    const HandlingFile& file() const { return file_; }
    // Appends the entries in one write and syncs the file. On a failure the file is cut back
    // to what it was and LogError thrown.
    void append(std::span<const HandlingEntry> entries);

  private:
    HandlingFile file_;
    FileDescriptor fd_;
    uint64_t size_ = 0;
};

// An entry as a reader says it: "received from W1AW through EAN at 2026-12-21T14:15Z (place of
// origin NEWINGTON CT, check 17)"; code page 437.
std::string handling_description(const HandlingEntry& entry);

// The time now in UTC, as an entry holds it.
std::string handling_time_now();
// A time given on the command line (YYYY-MM-DDTHH:MM, YYYY-MM-DD HH:MM or YYYY-MM-DD HHMM, with
// or without a Z; always UTC) as an entry holds it; nullopt for anything else.
std::optional<std::string> handling_time_of(std::string_view text);

}  // namespace novex
