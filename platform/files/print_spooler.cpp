#include "platform/files/print_spooler.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/files/file_handles.h"
#include "platform/spawn_signals.h"

extern char** environ;

namespace novex {

namespace {

// A pipe whose reader has gone raises SIGPIPE, which would end the program; while a job is
// written it is held back, and one raised by this write is taken away again.
class SigpipeHeld {
  public:
    SigpipeHeld() {
        sigemptyset(&pipe_only_);
        sigaddset(&pipe_only_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_only_, &old_);
    }
    ~SigpipeHeld() {
        if (!was_pending_) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipe_only_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

  private:
    sigset_t pipe_only_;
    sigset_t old_;
    bool was_pending_ = false;
};

}  // namespace

PrintSpoolerFile::~PrintSpoolerFile() {
    (void)finish();
}

ErrorCode PrintSpoolerFile::size(uint64_t& out) {
    out = 0;
    return ErrorCode::None;
}

ErrorCode PrintSpoolerFile::read_at(uint64_t, size_t, std::string& out) {
    out.clear();
    return ErrorCode::None;
}

ErrorCode PrintSpoolerFile::start() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return ErrorCode::TooManyFiles;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    errors_ = ::memfd_create("lp-errors", MFD_CLOEXEC);
    if (errors_ >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errors_, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    start_with_default_signals(attributes);

    char lp[] = "lp";
    char silent[] = "-s";
    char* argv[] = {lp, silent, nullptr};
    const int error = ::posix_spawnp(&lp_, "lp", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[0]);
    if (error != 0) {
        ::close(ends[1]);
        lp_ = -1;
        take_message();
        return error == ENOMEM || error == EAGAIN ? ErrorCode::OutOfMemory
                                                  : ErrorCode::DeviceUnavailable;
    }
    pipe_ = ends[1];
    return ErrorCode::None;
}

ErrorCode PrintSpoolerFile::write(const std::string& bytes) {
    if (lp_ < 0) {
        if (ErrorCode e = start(); e != ErrorCode::None) return e;
    }
    SigpipeHeld held;
    const int error = write_or_time_out(pipe_, bytes, DeviceFile::write_timeout_ms);
    if (error == 0) return ErrorCode::None;
    return error == EPIPE ? ErrorCode::DeviceFault : error_from_errno(error, FileStep::DeviceWrite);
}

void PrintSpoolerFile::take_message() {
    if (errors_ < 0) return;
    std::string said;
    char chunk[4096];
    for (ssize_t n;
         (n = ::pread(errors_, chunk, sizeof chunk, static_cast<off_t>(said.size()))) > 0;)
        said.append(chunk, static_cast<size_t>(n));
    ::close(errors_);
    errors_ = -1;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
        said.pop_back();
    message_ = said.substr(said.find_last_of('\n') + 1);
}

ErrorCode PrintSpoolerFile::finish() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (lp_ < 0) return ErrorCode::None;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(lp_, &status, 0);
    } while (got < 0 && errno == EINTR);
    lp_ = -1;
    take_message();
    if (got < 0) return ErrorCode::DeviceIoError;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ErrorCode::None;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return ErrorCode::DeviceUnavailable;
    return ErrorCode::DeviceFault;
}

ErrorCode PrintSpoolerFile::close() {
    return finish();
}

}  // namespace novex
