// The process's signals: Ctrl-Break (SIGINT) sets the break mark; SIGTERM, SIGHUP and every other
// signal whose default action would end the process (SIGQUIT, SIGUSR1, SIGALRM, the real-time
// signals, ...) ask for an orderly end; SIGWINCH tells of a new terminal size; SIGTSTP asks the
// program to give the terminal back and stop, SIGCONT tells that it runs again; SIGXFSZ is
// ignored, so that a file-size limit fails the write (EFBIG) like a full disk; a SIGPIPE that the
// program's own write to a closed pipe raises is ignored (the write fails with EPIPE), one sent
// by another process is an end; and a crash (also std::terminate) keeps the message being typed
// and gives the terminal back before the process dies with the signal's own action.
//
// The handlers only set flags and write one byte into a pipe, whose read end (wake_fd) the
// keyboard waits on beside the terminal: a signal always ends a wait, whichever thread it hit.
// State is per process, so these are plain functions.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace novex::signals {

// Installs the handlers; later calls do nothing. False when the wake pipe cannot be made (the
// handlers are installed all the same, and waits then end on the terminal only).
bool install();

// The read end of the wake pipe (non-blocking), -1 before install().
int wake_fd();
// Empties the wake pipe.
void drain_wake();

// The break mark: set by SIGINT and by mark_break(); take_break() reads and clears it, together
// with any break not yet reported to a waiting reader.
bool take_break();
void mark_break();
// A break that no wait has reported yet; reading clears it (the mark stays).
bool take_break_event();

// A signal asking for an end (SIGTERM, SIGHUP, ...) has arrived. Stays set.
bool termination_requested();
// A descriptor that becomes readable when an end is asked for and stays so (never emptied), for
// waits that must end then but are no key waits (a write to a terminal that takes nothing); -1
// before install() or when it could not be made.
int termination_fd();
// SIGWINCH has arrived since the last call.
bool take_resize();
// SIGTSTP has arrived since the last call: the program is to give the terminal back and stop.
bool take_stop_request();
// SIGCONT has arrived since the last call: the program runs again after a stop.
bool take_continued();
// Stops the process as SIGTSTP's own action would (the shell sees the job stopped), once the
// terminal has been given back; returns when SIGCONT has continued it. In a process group that
// no shell controls (an orphaned one) the kernel drops the stop and this returns at once.
void stop_process();

// What a crash writes to `fd` before the process dies: `bytes` (the display's restore sequence),
// then the modes `modes` put back. Kept in a fixed buffer; `bytes` beyond its 4 KiB are cut.
void set_emergency_restore(int fd, const termios& modes, std::string_view bytes);
// What a crash (a crash signal, or std::terminate) does besides, both async-signal-safe: `keep`
// before the terminal is given back, `report` after it. Each may be called more than once.
void set_crash_hooks(void (*keep)(), void (*report)());
// Further bytes a crash writes before those above (the keyboard's own restore); empty for none.
void set_emergency_keyboard(std::string_view bytes);

// The mask a thread of the program's own is started with: every signal blocked (they belong to
// the program's own thread, whose waits they end) but the faults (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL), which strike the thread that made them: a fault on any thread is a crash handled as
// on the program's own, the message kept and the terminal given back once.
sigset_t thread_mask();

// In a child between fork and exec: every disposition back to the default (an ignored SIGPIPE
// would otherwise be inherited) and no signal blocked. Async-signal-safe.
void reset_in_child();

}  // namespace novex::signals
