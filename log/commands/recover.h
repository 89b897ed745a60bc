// Moving rescued messages into the log: each one ends up exactly once, in the log or in the
// rescue file, however the move is interrupted.
//
// The move, under the rescue file's lock and the log's lock (platform/files/file_lock.h, the
// lock the editor takes): the rescue file is read whole; a journal beside it
// (rescued.txt.recovering, written to a temporary name, synced and renamed into place) records
// the rescue file's bytes, how many of them are in the log already, where in the log the rest is
// written (the editor's append position: the first end-of-file mark among the last 128 bytes,
// else the end) and the log's bytes from there; then the records are written to the log, each
// in one write as the editor writes a record (a failed write cut back, so that no part of a
// record stays), and synced; the rescue file is cut to nothing and synced, and the journal
// removed. A log that is missing is created, as the editor creates it. A recover (or
// rescued) that finds a journal reads the state from it: the records are in the log when the
// log holds them where the journal says; a log that holds only part of them, and nothing after,
// is put back as it was; a rescue file that no longer starts with the journal's bytes has been
// cut already.
//
// A record may follow the editor's mark line (platform/files/rescue_file.h) saying where it
// may stand in the log already: under the log's lock it is left out when the log holds it whole
// there, else moved without the mark; the journal names the bytes moved. A rescue file that
// holds anything else but whole records is left alone: recover refuses, naming the stretches,
// so that nothing it cannot read is lost.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "record/record_parser.h"

namespace novex {

// The points at which a test interrupts the move (by throwing from the hook).
enum class RecoverStep : uint8_t {
    Locked,            // both files locked, nothing changed
    JournalWritten,    // the journal in place
    LogPartlyWritten,  // the first record in the log, the others not yet
    LogWritten,        // all of them in the log and synced
    RescueCut,         // the rescue file empty and synced
    Done,              // the journal removed
};

struct RecoverHooks {
    std::function<void(RecoverStep)> at_step;
};

struct RescuedMessages {
    std::vector<LogRecord> records;  // in the rescue file and not moved into the log yet
    // For each record: where a mark says it may stand in the log already, else nullopt.
    std::vector<std::optional<uint64_t>> marked_at;
    std::vector<std::string> problems;  // stretches of the rescue file that are not records
};

// The messages that the rescue file at `rescue_path` still holds for the log, journal read.
// Throws LogError when a file cannot be read.
RescuedMessages read_rescued(const std::string& rescue_path);

// Moves them into the log at `log_path`; returns how many were appended (marked records found
// in the log already are not counted). Throws LogError (with
// nothing changed that the next recover cannot finish) on every failure.
size_t recover_rescued(const std::string& log_path, const std::string& rescue_path,
                       const RecoverHooks& hooks = {});

// Returns the journal's path for a rescue file.
std::string recover_journal_path(const std::string& rescue_path);

}  // namespace novex
