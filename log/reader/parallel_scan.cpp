// Windows of the log read by a pool of threads into slots, a few more slots than threads, each
// slot reused (its stretches' strings keep their room) once the calling thread has handed its
// stretches over.
#include "log/reader/parallel_scan.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace novex {

namespace {

// The processors this process may run on (taskset, a container's share), not all the machine's:
// threads beyond them only take turns.
unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::thread::hardware_concurrency();
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// One window's stretches: from its first byte up to the first that ends at or past its end (the
// last window: to the end of the file). Their bytes are copied one after another.
struct Window {
    uint64_t start = 0, end = 0;
    bool last = false;
    std::vector<LogStretch> stretches;
    std::vector<size_t> bytes_at;
    size_t count = 0;
    std::string bytes;
    std::unique_ptr<Output> rendered;
    std::vector<size_t> rendered_at;  // where each stretch's text ends
    int error = 0;
    // A window in a hole: the first window after the hole.
    uint64_t skip_to = 0;
};

// The slot for the window's next stretch, made when the window has never held so many.
LogStretch& next_slot(Window& w) {
    if (w.count == w.stretches.size()) {
        w.stretches.emplace_back();
        w.bytes_at.emplace_back();
        w.rendered_at.emplace_back();
    }
    return w.stretches[w.count];
}

void note_stretch(Window& w, const LogStretch& s, const StretchRenderer* renderer) {
    if (renderer) {
        renderer->render(s, *w.rendered);
        w.rendered_at[w.count] = w.rendered->collected().size();
    }
    // The bytes are kept for the hand-over only where no renderer has seen them.
    w.bytes_at[w.count++] = w.bytes.size();
    if (!renderer) w.bytes.append(s.bytes);
}

// Where the data after the window's start begins, when the window lies in a hole of a sparse
// file (it then holds NULs only, and nothing need be read to know its one stretch); else 0.
uint64_t hole_end(int fd, const Window& w, uint64_t size) {
    const off_t data = ::lseek(fd, static_cast<off_t>(w.start), SEEK_DATA);
    if (data < 0) return errno == ENXIO ? size : 0;
    return static_cast<uint64_t>(data) >= w.end ? static_cast<uint64_t>(data) : 0;
}

void read_window(int fd, LogScanner& scanner, Window& w, const StretchRenderer* renderer,
                 uint64_t window, uint64_t size) {
    w.count = 0;
    w.bytes.clear();
    w.error = 0;
    w.skip_to = 0;
    if (renderer && !w.rendered) w.rendered = std::make_unique<Output>(renderer->charset, -1);
    if (w.rendered) w.rendered->clear();
    // NULs hold no separator line: stray bytes up to the window in which the data begins again,
    // going on past it; the windows of the hole between are not read.
    if (const uint64_t data = w.last ? 0 : hole_end(fd, w, size); data != 0) {
        const uint64_t end = std::max(w.end, data / window * window);
        w.skip_to = end / window;
        LogStretch& s = next_slot(w);
        s.kind = LogStretch::Kind::StrayBytes;
        s.offset = w.start;
        s.length = end - w.start;
        s.bytes = {};
        s.failure = {};
        s.ambiguous = false;
        s.at_limit = true;
        note_stretch(w, s, renderer);
        return;
    }
    // A stretch that is not a record stops at the window's end: the next window goes on with it.
    scanner.restart(w.start, w.last ? UINT64_MAX : w.end);
    for (;;) {
        LogStretch& s = next_slot(w);
        if (!scanner.next(s)) break;
        note_stretch(w, s, renderer);
        if (!w.last && s.offset + s.length >= w.end) break;
    }
    w.error = scanner.error();
}

// Hands stretches over in order, joining the pieces of a stretch that went on past a window's
// end (at_limit) into the one stretch a single scanner gives.
class Joiner {
  public:
    explicit Joiner(const std::function<void(const LogStretch&, std::string_view)>& each)
        : each_(each) {}
    void add(const LogStretch& s, std::string_view text) {
        if (held_) {
            // A whole record where the piece stopped ends the stretch there; anything else
            // there is more of it.
            if (s.kind != LogStretch::Kind::Record && !s.ambiguous &&
                s.offset == piece_.offset + piece_.length) {
                piece_.length += s.length;
                if (s.kind != LogStretch::Kind::EndOfFileMarks &&
                    piece_.kind == LogStretch::Kind::EndOfFileMarks)
                    piece_.kind = LogStretch::Kind::StrayBytes;
                if (s.at_limit) return;
                piece_.at_limit = false;
                finish();
                return;
            }
            piece_.at_limit = false;
            finish();
        }
        if (s.at_limit) {
            piece_.kind = s.kind;
            piece_.offset = s.offset;
            piece_.length = s.length;
            piece_.failure = s.failure;
            piece_.ambiguous = s.ambiguous;
            piece_.bytes = {};
            text_.assign(text);
            held_ = true;
            return;
        }
        each_(s, text);
    }
    // Hands over a stretch still held, at the end of the log or of the reading.
    void finish() {
        if (!held_) return;
        held_ = false;
        piece_.at_limit = false;
        each_(piece_, text_);
    }

  private:
    const std::function<void(const LogStretch&, std::string_view)>& each_;
    bool held_ = false;
    LogStretch piece_;
    std::string text_;
};

class WindowPool {
  public:
    WindowPool(int fd, uint64_t size, uint64_t window, unsigned threads,
               const StretchRenderer* renderer)
        : fd_(fd),
          renderer_(renderer),
          size_(size),
          window_(window),
          windows_((size + window - 1) / window),
          slots_(threads + 2) {
        for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
    }
    ~WindowPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    uint64_t windows() const { return windows_; }
    uint64_t window() const { return window_; }
    // Hands no thread the windows before `n` that none has taken yet; returns how many windows
    // had been taken (those from here on up to `n` are not).
    uint64_t skip_to(uint64_t n) {
        std::lock_guard lock(mutex_);
        const uint64_t taken = next_;
        next_ = std::max(next_, n);
        return taken;
    }
    // Window `n`, once read; valid until release(n).
    Window& wait_for(uint64_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slots_[n % slots_.size()].ready == n + 1; });
        return slots_[n % slots_.size()].window;
    }
    void release(uint64_t n) {
        {
            std::lock_guard lock(mutex_);
            released_ = n + 1;
        }
        changed_.notify_all();
    }

  private:
    struct Slot {
        Window window;
        uint64_t ready = 0;  // 1 + the number of the window it holds, once read
    };
    void work() {
        LogScanner scanner(fd_, 0, log_read_size);
        for (;;) {
            uint64_t n = 0;
            {
                std::unique_lock lock(mutex_);
                // A slot is free once the window that used it before has been handed over.
                changed_.wait(lock, [&] {
                    return stop_ || (next_ < windows_ && next_ < released_ + slots_.size());
                });
                if (stop_) return;
                n = next_++;
            }
            Window& w = slots_[n % slots_.size()].window;
            w.start = n * window_;
            w.end = w.start + window_;
            w.last = n + 1 == windows_;
            read_window(fd_, scanner, w, renderer_, window_, size_);
            {
                std::lock_guard lock(mutex_);
                slots_[n % slots_.size()].ready = n + 1;
            }
            changed_.notify_all();
        }
    }

    int fd_;
    const StretchRenderer* renderer_;
    uint64_t size_, window_, windows_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t next_ = 0, released_ = 0;
    bool stop_ = false;
};

}  // namespace

int scan_stretches(int fd, const std::function<void(const LogStretch&, std::string_view)>& each,
                   ScanShape shape, const StretchRenderer* renderer) {
    // Stretches read here are rendered here.
    std::unique_ptr<Output> here;
    if (renderer) here = std::make_unique<Output>(renderer->charset, -1);
    Joiner joiner(each);
    const auto hand_over = [&](const LogStretch& s) {
        if (!here) return joiner.add(s, {});
        here->clear();
        renderer->render(s, *here);
        joiner.add(s, here->collected());
    };
    struct stat st {};
    const unsigned threads = std::min(shape.threads, usable_cores());
    // The windows start at the file's first byte: a descriptor read from elsewhere, a pipe
    // say, is read by one scanner.
    if (threads < 2 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) < 4 * shape.window || ::lseek(fd, 0, SEEK_CUR) != 0) {
        LogScanner scanner(fd);
        LogStretch s;
        while (scanner.next(s)) hand_over(s);
        return scanner.error();
    }
    WindowPool pool(fd, static_cast<uint64_t>(st.st_size), shape.window, threads, renderer);
    uint64_t at = 0;  // where the stretches handed over end
    // After a window in a hole, the windows the threads had taken in it are let go unread, and
    // the reading goes on where the data begins again.
    const auto past_hole = [&](uint64_t& n, uint64_t skip_to) {
        if (skip_to <= n + 1) return;
        const uint64_t taken = pool.skip_to(skip_to);
        for (uint64_t m = n + 1; m < std::min(taken, skip_to); ++m) {
            pool.wait_for(m);
            pool.release(m);
        }
        n = skip_to - 1;
        pool.release(n);
    };
    for (uint64_t n = 0; n < pool.windows(); ++n) {
        Window& w = pool.wait_for(n);
        const uint64_t skip_to = w.skip_to;
        // The first of the window's stretches that starts where the last one handed over ends.
        size_t first = 0;
        while (first < w.count && w.stretches[first].offset < at) ++first;
        if (first < w.count && w.stretches[first].offset == at) {
            for (size_t k = first; k < w.count; ++k) {
                LogStretch& s = w.stretches[k];
                s.bytes = w.rendered
                              ? std::string_view()
                              : std::string_view(w.bytes).substr(w.bytes_at[k], s.bytes.size());
                std::string_view text;
                if (w.rendered) {
                    const size_t from = k ? w.rendered_at[k - 1] : 0;
                    text = w.rendered->collected().substr(from, w.rendered_at[k] - from);
                }
                joiner.add(s, text);
                at = s.offset + s.length;
            }
            const int error = w.error;
            pool.release(n);
            if (error != 0) {
                joiner.finish();
                return error;
            }
            past_hole(n, skip_to);
            continue;
        }
        // They do not meet: one scanner reads on from there over this window (and a hole after
        // it), stopping where the window's own scanner stopped.
        const uint64_t end = w.last            ? UINT64_MAX
                             : skip_to > n + 1 ? skip_to * pool.window()
                                               : w.end;
        pool.release(n);
        LogScanner scanner(fd, at, log_read_size);
        scanner.restart(at, end);
        LogStretch s;
        while (at < end && scanner.next(s)) {
            hand_over(s);
            at = s.offset + s.length;
        }
        if (scanner.error() != 0) {
            joiner.finish();
            return scanner.error();
        }
        past_hole(n, skip_to);
    }
    joiner.finish();
    return 0;
}

}  // namespace novex
