// Windows of the log read by a few threads, the calling one among them, each thread with two
// windows of its own (their strings keep their room from window to window).
//
// Every byte is parsed once: a window's thread looks for the window's first separator line
// with memchr and starts its scanner there; the bytes before it are one piece that the stretch
// handed over before them reaches over or that goes on into the stretch after them. The windows
// are handed over in order by whichever thread finds the next one read: mostly the thread that
// read it, from its own processor's cache. No thread waits for another to wake up.
#include "log/reader/parallel_scan.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/log_file_rules.h"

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

// What the hand-over needs of a stretch read, kept small (16 bytes): a window's stretches follow
// one another, so each one's offset is where the one before it ends, and the failure of a
// stretch that is not a record is kept beside.
struct Handed {
    uint64_t length = 0;
    uint32_t end = 0;  // where its bytes (no renderer) or its text (a renderer) end in the window's
    LogStretch::Kind kind = LogStretch::Kind::StrayBytes;
    bool ambiguous = false, at_limit = false;
};

// One window's stretches: from the piece before its first separator line (if any) up to the
// first that ends at or past its end (the last window: to the end of the file).
struct Window {
    uint64_t start = 0, end = 0;
    bool last = false;
    std::vector<Handed> handed;
    size_t count = 0;
    uint64_t first_offset = 0;           // of the first stretch
    std::vector<ParseFailure> failures;  // of the stretches that are not records, in order
    // Without a renderer the stretches themselves, their records parsed in place, and their
    // bytes copied one after another.
    std::vector<LogStretch> stretches;
    std::string bytes;
    std::unique_ptr<Output> rendered;
    int error = 0;
    // A window in a hole: the first window after the hole.
    uint64_t skip_to = 0;
};

// A reading thread's own things, reused from window to window.
struct Reader {
    explicit Reader(int fd) : scanner(fd, 0, log_read_size) {}
    LogScanner scanner;
    // With a renderer the stretch is parsed here, where this processor's cache keeps it.
    LogStretch stretch;
    // The bytes looked through for a window's first separator line (not cleared: only what is
    // read is touched).
    std::unique_ptr<char[]> head;
    size_t head_size = 0;
    // Bytes known to be data, no hole among them, so that most windows need no lseek.
    uint64_t data_from = 0, hole_at = 0;
};

// The slot for the window's next stretch, made when the window has never held so many.
Handed& next_handed(Window& w) {
    if (w.count == w.handed.size()) w.handed.emplace_back();
    return w.handed[w.count];
}

LogStretch& next_stretch(Window& w) {
    while (w.stretches.size() <= w.count) w.stretches.emplace_back();
    return w.stretches[w.count];
}

void note_stretch(Window& w, const LogStretch& s, const StretchRenderer* renderer) {
    Handed& h = next_handed(w);
    h.kind = s.kind;
    h.ambiguous = s.ambiguous;
    h.at_limit = s.at_limit;
    h.length = s.length;
    if (w.count == 0) w.first_offset = s.offset;
    if (s.kind != LogStretch::Kind::Record) w.failures.push_back(s.failure);
    if (renderer) {
        renderer->render(s, *w.rendered);
        h.end = static_cast<uint32_t>(w.rendered->collected().size());
    } else {
        // The bytes are kept for the hand-over only where no renderer has seen them, and the
        // stretch is made to view them here. A record's fields view its bytes: they follow them.
        const auto keep = [&](size_t k, const char* to) {
            LogStretch& kept = w.stretches[k];
            if (kept.kind == LogStretch::Kind::Record) kept.record.rebase(kept.bytes.data(), to);
            kept.bytes = std::string_view(to, kept.bytes.size());
        };
        const char* const was = w.bytes.data();
        const size_t from = w.bytes.size();
        w.bytes.append(s.bytes);
        h.end = static_cast<uint32_t>(w.bytes.size());
        if (w.bytes.data() != was) {
            for (size_t k = 0; k < w.count; ++k)
                keep(k, w.bytes.data() + (k ? w.handed[k - 1].end : 0));
        }
        keep(w.count, w.bytes.data() + from);
    }
    ++w.count;
}

// Where the data after the window's start begins, when the window lies in a hole of a sparse
// file (it then holds NULs only, and nothing need be read to know its one stretch); else 0.
uint64_t hole_end(int fd, Reader& reader, const Window& w, uint64_t size) {
    if (w.start >= reader.data_from && w.start < reader.hole_at) return 0;
    const off_t data = ::lseek(fd, static_cast<off_t>(w.start), SEEK_DATA);
    if (data < 0) return errno == ENXIO ? size : 0;
    if (static_cast<uint64_t>(data) >= w.end) return static_cast<uint64_t>(data);
    // A file system without holes says the file ends there.
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    reader.data_from = static_cast<uint64_t>(data);
    reader.hole_at = hole < 0 ? reader.data_from : static_cast<uint64_t>(hole);
    return 0;
}

// The bytes from a window's start on, read as far as they are looked at: a small read first, as
// a record's tail is mostly all there is before the next record.
class Head {
  public:
    // `most`: the most bytes ever looked at.
    Head(int fd, Reader& reader, uint64_t from, uint64_t size, size_t most)
        : fd_(fd), reader_(reader), from_(from), size_(size) {
        if (reader_.head_size < most) {
            // Not cleared: only the pages read into are touched.
            reader_.head.reset(new char[most]);
            reader_.head_size = most;
        }
    }
    // All the bytes read so far: at least `n`, or all there are (fewer where a read fails:
    // error()).
    std::string_view bytes(size_t n) {
        n = static_cast<size_t>(std::min<uint64_t>({n, size_ - from_, reader_.head_size}));
        while (have_ < n) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(
                {std::max(n - have_, chunk_), reader_.head_size - have_, size_ - from_ - have_}));
            const ssize_t got =
                ::pread(fd_, reader_.head.get() + have_, want, static_cast<off_t>(from_ + have_));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error_ = errno;
            // A file cut short while it is read ends there.
            if (got <= 0) {
                size_ = from_ + have_;
                break;
            }
            have_ += static_cast<size_t>(got);
            chunk_ *= 4;
        }
        return {reader_.head.get(), have_};
    }
    uint64_t end() const { return size_; }
    int error() const { return error_; }

  private:
    int fd_;
    Reader& reader_;
    uint64_t from_, size_;
    size_t have_ = 0;
    size_t chunk_ = size_t{4} << 10;
    int error_ = 0;
};

// Where a window's stretches begin: the first separator line in [from, to) at which a whole
// record starts, as a scanner's stray bytes end there (`to` when none does); `piece` gets the
// kind and failure of the bytes before it as a scanner started at `from` gives them.
uint64_t first_start(Head& head, uint64_t from, uint64_t to, LogStretch& piece) {
    const size_t sep = separator_line().size();
    LogRecord record;
    ParseFailure failure;
    SeparatorLines inside;
    // Read on only while the record is cut short by the bytes read so far.
    const auto whole_record_at = [&](size_t at) {
        for (size_t n = std::max(head.bytes(0).size() - at, size_t{1} << 10);; n *= 4) {
            n = std::min(n, max_record_bytes);
            const std::string_view bytes = head.bytes(at + n).substr(at);
            if (parse_record(bytes, record, failure, inside) > 0) return true;
            if (!failure.cut_short || bytes.size() < n || n == max_record_bytes) return false;
        }
    };
    piece.failure = {};
    const bool separator_first = head.bytes(sep).starts_with(separator_line());
    if (separator_first) {
        if (whole_record_at(0)) return from;
        piece.failure = failure;
    }
    piece.kind = separator_first ? LogStretch::Kind::Fragment : LogStretch::Kind::StrayBytes;
    // A separator line that starts before `to` has ended by here.
    const uint64_t stop = std::min(to + sep - 1, head.end());
    // The first separator line ends at a line end at least its length on.
    size_t looked = separator_first ? sep : sep - 1;
    for (;;) {
        const std::string_view bytes = head.bytes(looked + 1);
        if (looked >= bytes.size()) return std::min(to, head.end());
        const void* lf = std::memchr(bytes.data() + looked, '\n', bytes.size() - looked);
        if (!lf) {
            looked = bytes.size();
            if (from + looked >= stop) return std::min(to, head.end());
            continue;
        }
        const size_t end = static_cast<const char*>(lf) - bytes.data();
        looked = end + 1;
        if (from + end + 1 - sep >= to) return to;
        if (ends_with_separator(bytes, end) && whole_record_at(end + 1 - sep))
            return from + end + 1 - sep;
    }
}

void read_window(int fd, Reader& reader, Window& w, const StretchRenderer* renderer,
                 uint64_t window, uint64_t size) {
    w.count = 0;
    w.failures.clear();
    w.bytes.clear();
    w.error = 0;
    w.skip_to = 0;
    if (renderer && !w.rendered) w.rendered = std::make_unique<Output>(renderer->charset, -1);
    // Room for the records of a window and the one that runs past its end: kept where it is.
    if (!renderer) w.bytes.reserve(window + max_record_bytes);
    if (w.rendered) w.rendered->clear();
    LogStretch& piece = renderer ? reader.stretch : next_stretch(w);
    piece.bytes = {};
    piece.failure = {};
    piece.ambiguous = false;
    // NULs hold no separator line: stray bytes up to the window in which the data begins again,
    // going on past it; the windows of the hole between are not read.
    if (const uint64_t data = w.last ? 0 : hole_end(fd, reader, w, size); data != 0) {
        const uint64_t end = std::max(w.end, data / window * window);
        w.skip_to = end / window;
        piece.kind = LogStretch::Kind::StrayBytes;
        piece.offset = w.start;
        piece.length = end - w.start;
        piece.at_limit = true;
        note_stretch(w, piece, renderer);
        return;
    }
    const uint64_t to = w.last ? size : w.end;
    uint64_t start = w.start;
    if (w.start > 0) {
        Head head(fd, reader, w.start, size, window + max_record_bytes + separator_line().size());
        start = first_start(head, w.start, to, piece);
        w.error = head.error();
        if (w.error != 0) return;
        // The bytes before it: stray bytes (or a fragment) that go on into what follows, as a
        // scanner started on them would go on to a whole record.
        if (start > w.start) {
            const std::string_view before = head.bytes(0).substr(0, start - w.start);
            if (piece.kind == LogStretch::Kind::StrayBytes &&
                before.find_first_not_of(end_of_file_mark) == std::string_view::npos)
                piece.kind = LogStretch::Kind::EndOfFileMarks;
            piece.offset = w.start;
            piece.length = start - w.start;
            piece.at_limit = start < head.end();
            note_stretch(w, piece, renderer);
        }
        if (start >= to) return;
    }
    // A stretch that is not a record stops at the window's end: the next window goes on with it.
    reader.scanner.restart(start, w.last ? UINT64_MAX : w.end);
    for (;;) {
        LogStretch& s = renderer ? reader.stretch : next_stretch(w);
        if (!reader.scanner.next(s)) break;
        note_stretch(w, s, renderer);
        if (!w.last && s.offset + s.length >= w.end) break;
    }
    w.error = reader.scanner.error();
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

// Each thread reads windows into two of its own and hands over, in log order, every window read
// that is next: its own mostly, as the windows are taken in order, and another thread's that was
// read before its turn came. So no thread waits for another to wake: a thread that has read a
// window before its turn goes on into its other window, and waits only when both are read and
// not yet handed over.
class Relay {
  public:
    Relay(int fd, uint64_t size, uint64_t window, const StretchRenderer* renderer,
          const std::function<void(const LogStretch&, std::string_view)>& each)
        : fd_(fd),
          renderer_(renderer),
          size_(size),
          window_(window),
          windows_((size + window - 1) / window),
          joiner_(each) {
        if (renderer_) here_ = std::make_unique<Output>(renderer_->charset, -1);
    }
    // Reads the log on `threads` threads, the calling one among them. Returns errno of a failed
    // read; rethrows what `each` threw, once every thread has stopped.
    int run(unsigned threads) {
        seats_ = std::vector<Seat>(threads);
        // The windows read and not handed over are fewer than this, and all at or after turn_.
        read_ = std::vector<Read>(2 * threads);
        std::vector<std::thread> others;
        try {
            for (unsigned k = 1; k < threads; ++k) others.emplace_back([this, k] { work(k); });
        } catch (const std::system_error&) {
            // Fewer threads read the log as well, only slower.
        }
        work(0);
        for (std::thread& t : others) t.join();
        if (failure_) std::rethrow_exception(failure_);
        joiner_.finish();
        return error_;
    }

  private:
    // A thread's windows, kept here: one may be handed over after its thread has ended.
    struct Seat {
        Window windows[2];
        bool held[2] = {false, false};  // being read, or read and not yet handed over
        bool waiting = false;
        std::condition_variable free;  // one of its windows free again, or the reading stopped
    };
    // A window read, waiting for its turn: at read_[n % read_.size()].
    struct Read {
        uint64_t n = 0;
        Seat* seat = nullptr;  // none: no window read there
        int slot = 0;
    };

    void work(size_t k) {
        try {
            relay(seats_[k]);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
            for (Seat& other : seats_) other.free.notify_one();
        }
    }

    // Reads windows and hands over those that are next, until all are or the reading stops.
    void relay(Seat& seat) {
        Reader reader(fd_);
        // The renderer's own copy, so that no other processor writes where it reads.
        const StretchRenderer own = renderer_ ? *renderer_ : StretchRenderer{};
        const StretchRenderer* const renderer = renderer_ ? &own : nullptr;
        std::unique_lock lock(mutex_);
        for (;;) {
            seat.waiting = true;
            seat.free.wait(
                lock, [&] { return stop_ || next_ >= windows_ || !seat.held[0] || !seat.held[1]; });
            seat.waiting = false;
            // Windows of its own not yet handed over are handed over by another thread.
            if (stop_ || next_ >= windows_) return;
            const int slot = seat.held[0] ? 1 : 0;
            const uint64_t n = next_++;
            seat.held[slot] = true;
            Window& w = seat.windows[slot];
            lock.unlock();
            w.start = n * window_;
            w.end = w.start + window_;
            w.last = n + 1 == windows_;
            read_window(fd_, reader, w, renderer, window_, size_);
            lock.lock();
            // A window in a hole that a window before it has gone past.
            if (n < turn_) {
                seat.held[slot] = false;
                continue;
            }
            read_[n % read_.size()] = {n, &seat, slot};
            // The thread handing over reaches it, or it is next.
            if (handing_ || n != turn_) continue;
            handing_ = true;
            hand_over_next(lock);
            handing_ = false;
            if (stop_) {
                for (Seat& other : seats_) other.free.notify_one();
                return;
            }
        }
    }

    // Hands over the window that is next and those read after it, while they have been read.
    void hand_over_next(std::unique_lock<std::mutex>& lock) {
        while (!stop_) {
            Read& next = read_[turn_ % read_.size()];
            if (!next.seat || next.n != turn_) return;
            const Read r = std::exchange(next, Read{});
            lock.unlock();
            const uint64_t after = hand_over(r.n, r.seat->windows[r.slot]);
            lock.lock();
            r.seat->held[r.slot] = false;
            if (r.seat->waiting) r.seat->free.notify_one();
            turn_ = after;
            next_ = std::max(next_, after);
            stop_ = stop_ || error_ != 0;
            if (after == r.n + 1) continue;
            // Past a hole: the windows read in it are let go unread.
            for (Read& gone : read_) {
                if (!gone.seat || gone.n >= turn_) continue;
                gone.seat->held[gone.slot] = false;
                if (gone.seat->waiting) gone.seat->free.notify_one();
                gone = Read{};
            }
        }
    }

    // Hands over window n's stretches from where those handed over so far end; returns the
    // window to hand over next (past a hole, the first after it). Sets error_ on a failed read.
    uint64_t hand_over(uint64_t n, const Window& w) {
        const uint64_t after = std::max(n + 1, w.skip_to);
        // The first of the window's stretches that starts where the last one handed over ends.
        size_t first = 0, failure = 0;
        uint64_t offset = w.first_offset;
        for (; first < w.count && offset < at_; ++first) {
            if (w.handed[first].kind != LogStretch::Kind::Record) ++failure;
            offset += w.handed[first].length;
        }
        if (first < w.count && offset == at_) {
            for (size_t k = first; k < w.count; ++k) {
                const Handed& h = w.handed[k];
                const size_t from = k ? w.handed[k - 1].end : 0;
                const bool record = h.kind == LogStretch::Kind::Record;
                if (w.rendered) {
                    // A rendered stretch is handed over as its few fields: the renderer has
                    // seen its record.
                    shown_.kind = h.kind;
                    shown_.offset = offset;
                    shown_.length = h.length;
                    shown_.failure = record ? ParseFailure{} : w.failures[failure];
                    shown_.ambiguous = h.ambiguous;
                    shown_.at_limit = h.at_limit;
                    joiner_.add(shown_, w.rendered->collected().substr(from, h.end - from));
                } else {
                    joiner_.add(w.stretches[k], {});
                }
                if (!record) ++failure;
                offset += h.length;
                at_ = offset;
            }
            error_ = w.error;
            return after;
        }
        // They do not meet: one scanner reads on from there over this window (and a hole after
        // it), stopping where the window's own scanner stopped.
        const uint64_t end = w.last ? UINT64_MAX : after > n + 1 ? after * window_ : w.end;
        if (!catch_up_) catch_up_.emplace(fd_, at_, log_read_size);
        catch_up_->restart(at_, end);
        LogStretch s;
        while (at_ < end && catch_up_->next(s)) {
            if (here_) {
                here_->clear();
                renderer_->render(s, *here_);
                joiner_.add(s, here_->collected());
            } else {
                joiner_.add(s, {});
            }
            at_ = s.offset + s.length;
        }
        error_ = catch_up_->error();
        return after;
    }

    int fd_;
    const StretchRenderer* renderer_;
    uint64_t size_, window_, windows_;
    std::vector<Seat> seats_;
    std::vector<Read> read_;
    std::mutex mutex_;
    uint64_t next_ = 0;     // the next window to read
    uint64_t turn_ = 0;     // the next window to hand over
    bool handing_ = false;  // a thread is handing windows over
    bool stop_ = false;
    // The hand-over's own, touched only by the thread handing over.
    Joiner joiner_;
    uint64_t at_ = 0;  // where the stretches handed over end
    LogStretch shown_;
    std::optional<LogScanner> catch_up_;
    std::unique_ptr<Output> here_;
    int error_ = 0;
    std::exception_ptr failure_;  // the first thing thrown, on any thread
};

}  // namespace

int scan_stretches(int fd, const std::function<void(const LogStretch&, std::string_view)>& each,
                   ScanShape shape, const StretchRenderer* renderer) {
    struct stat st {};
    const unsigned threads = std::min(shape.threads, usable_cores());
    // The windows start at the file's first byte: a descriptor read from elsewhere, a pipe
    // say, is read by one scanner.
    if (threads < 2 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) < 4 * shape.window || ::lseek(fd, 0, SEEK_CUR) != 0) {
        // Stretches read here are rendered here.
        std::unique_ptr<Output> here;
        if (renderer) here = std::make_unique<Output>(renderer->charset, -1);
        Joiner joiner(each);
        LogScanner scanner(fd);
        LogStretch s;
        while (scanner.next(s)) {
            if (!here) {
                joiner.add(s, {});
                continue;
            }
            here->clear();
            renderer->render(s, *here);
            joiner.add(s, here->collected());
        }
        joiner.finish();
        return scanner.error();
    }
    Relay relay(fd, static_cast<uint64_t>(st.st_size), shape.window, renderer, each);
    return relay.run(threads);
}

}  // namespace novex
