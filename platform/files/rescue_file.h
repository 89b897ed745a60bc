// The rescue file: where a message goes that was being typed when the program had to end before
// its record was whole in the log (a fatal or short report, a break, a signal, a lost terminal,
// a crash). It holds records in the log's own format, one after another, each appended whole or
// not at all; the novex-log command lists them and puts them back into a log.
//
// Where it is: $XDG_STATE_HOME/novex/rescued.txt when XDG_STATE_HOME is set to an absolute path,
// else $HOME/.local/state/novex/rescued.txt (HOME from the password database when unset).
//
// The messages hold names, addresses and telephone numbers, and the file is written on the way
// out, when nobody looks: it must not be possible to turn it against the operator. Missing
// folders are created with mode 0700; the folder holding the file must belong to the user and be
// writable by nobody else; the file is opened without following a link (O_NOFOLLOW), must be a
// regular file of the user's own with no other name (a link count of 1), must not be a log
// (the one a tool names, one this program writes to or holds locked), and is given mode 0600
// whatever mode it had. Every program opens it through the same rules (open_rescue_file).
//
// How it is written: opened for appending, locked as the log is (the same open-file-description
// lock as file_lock.h, whole file), the bytes written at the end found under the lock, the file
// cut back to that end if any write fails, then the file synced, and each folder or file that was
// created synced into its parent. The lock is waited for a short time only: a holder (recover)
// may itself wait for a log that this very process holds, so a long wait could be a wait for
// oneself. Readers that only read need no lock; a tool that rewrites the file (to drop rescued
// messages it has put back) takes the lock.
//
// When the rescue file cannot take the record, a new file novex-rescued-PID-TIME.txt (created
// exclusively, mode 0600) in the working folder is tried, then one in $TMPDIR (else /tmp).
//
// keep_rescued_record and keep_staged_record use only async-signal-safe calls, so that a crash
// handler can keep the message the same way as every orderly end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace novex {

// A record whose write to the log failed after it may have reached the log (the log could not
// be cut back, or the program died while writing it) is kept after a mark line that says where
// it may stand: "NOVEX-MAYBE-IN-LOG <device>:<inode> <offset>" and CR LF, the log named by its
// identity (File::identity), the offset its first byte's. A tool that puts rescued records back
// into a log skips a marked record that the log holds whole at that offset.
struct RescueMark {
    std::string log_identity;  // "<device>:<inode>"
    uint64_t offset = 0;
};
std::string rescue_mark_line(const std::string& log_identity, uint64_t offset);
// The mark that `bytes` are, exactly (a mark line and nothing else); nullopt otherwise.
std::optional<RescueMark> parse_rescue_mark(std::string_view bytes);
// Whether the log open on `log_fd` (read under its lock) is the file `mark` names and holds
// `record` whole at the mark's offset.
bool marked_record_in_log(const RescueMark& mark, int log_fd, std::string_view record);

// The rescue file's path by the rule above; "" when no home folder is known at all.
std::string rescue_file_path();

struct RescueResult {
    bool written = false;  // every byte is in the file and synced
    int error = 0;         // errno of the step that failed when not written (ENOENT: no path)
    std::string path;      // the file written or tried
    std::string why;       // when not written: what failed, as the operator is told
};

// How long the rescue file's lock is waited for before the next place is tried.
constexpr int rescue_lock_wait_ms = 2000;

// Appends `bytes` to the rescue file (rescue_file_path()), waiting up to `lock_timeout_ms` for
// the lock (ETIMEDOUT when another holder kept it). Nothing is left of a failed append.
RescueResult append_to_rescue_file(const std::string& bytes,
                                   int lock_timeout_ms = rescue_lock_wait_ms);

// The same for the file at `path`, creating its missing folders.
RescueResult append_to_rescue_file_at(const std::string& path, const std::string& bytes,
                                      int lock_timeout_ms = rescue_lock_wait_ms);

// The rescue file at `path` opened by the rules above, for reading or, `for_update`, for
// reading and writing (a tool that rewrites it); never created. Refused (fd -1, `why` saying
// why) when any rule fails, when it is a file this process holds locked or has noted as a log,
// and when it is the file `log_path` leads to; error ENOENT when it is missing. The caller
// closes the descriptor.
struct RescueFileOpen {
    int fd = -1;
    int error = 0;
    std::string why;
};
RescueFileOpen open_rescue_file(const std::string& path, bool for_update,
                                const std::string& log_path = {});

// Notes the file named by `identity` ("<device>:<inode>", File::identity) as a log this program
// writes to: the rescue file is never that file, so that a message kept for it cannot land in
// it as if it had been written.
void note_log_file(std::string_view identity);

// Where a record went, in fixed storage so that a crash handler can fill it in.
struct RescueReport {
    enum class Place : unsigned char { RescueFile, WorkingFolder, TemporaryFolder, Nowhere };
    Place place = Place::Nowhere;
    char kept_in[4200] = {};      // the file that holds the record (empty when Nowhere)
    char rescue_file[4200] = {};  // the rescue file tried ("" when no home folder is known)
    const char* why = "";         // why the rescue file did not take it (a static text)
};

// Works out, from the environment, where records go (the rescue file, the temporary folder).
// Called at start and before each orderly keep; not async-signal-safe.
void prepare_rescue_places();

// Keeps `n` bytes at the first place that takes them whole: the rescue file, a new file in the
// working folder, a new file in the temporary folder. Async-signal-safe once prepared.
void keep_rescued_record(const char* bytes, size_t n, RescueReport& report);

// The record a crash keeps: brought up to date by the program while a message is typed (empty:
// nothing to keep). Not async-signal-safe; a crash sees the last one staged whole.
void stage_rescued_record(std::string_view bytes);
// For a crash handler: keeps the staged record (once), then, after the terminal is given back,
// writes to standard output the line saying where it went and to standard error the record
// itself. Both do nothing when nothing is staged.
void keep_staged_record();
void report_staged_record();

// The line an orderly end shows for `report` (without line ends).
std::string rescue_report_line(const RescueReport& report);

}  // namespace novex
