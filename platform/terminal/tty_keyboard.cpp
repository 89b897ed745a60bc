#include "platform/terminal/tty_keyboard.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/linux_clock.h"
#include "platform/signals.h"
#include "platform/terminal/key_encoder.h"
#include "platform/terminal/tty.h"

namespace novex {

namespace {

// The query for the protocol's flags, then the primary device attributes: a terminal that
// answers the second without the first does not speak the protocol.
constexpr const char* protocol_query = "\x1b[?u\x1b[c";
// Pushed flags: disambiguate (1) so that Esc and Ctrl-keys come as sequences, alternate keys
// (4), all keys as sequences (8) so that Shift, Ctrl, Alt and the locks are reported alone, and
// the text of each key (16). Releases (2) are not asked for.
constexpr const char* protocol_on = "\x1b[>29u";
constexpr const char* protocol_off = "\x1b[<u";

bool is_modifier_or_lock(const Key& k) {
    return k.extended == ExtendedKey::Modifier || k.extended == ExtendedKey::Lock;
}

}  // namespace

TtyKeyboard::TtyKeyboard(int fd, Clock& clock, KeyDecoder decoder)
    : fd_(fd), clock_(clock), decoder_(std::move(decoder)) {}

void TtyKeyboard::set_resize_handler(std::function<void(int rows, int columns)> handler) {
    on_resize_ = std::move(handler);
}

void TtyKeyboard::set_suspend_handler(std::function<void(bool stop)> handler) {
    on_suspend_ = std::move(handler);
}

std::optional<KeyEvent> TtyKeyboard::end_event() {
    if (hung_up_) return KeyEvent::Hangup;
    if (signals::termination_requested()) return KeyEvent::Terminate;
    return std::nullopt;
}

KeyEvent TtyKeyboard::read_key(Key& key, std::optional<Ticks> deadline) {
    for (;;) {
        if (auto e = end_event()) return *e;
        if (!buffer_.empty()) {
            key = buffer_.front();
            buffer_.pop_front();
            return KeyEvent::Key;
        }
        if (signals::take_break_event()) return KeyEvent::Break;
        if (decode().break_key) return KeyEvent::Break;
        if (!buffer_.empty()) continue;
        if (deadline && clock_.now() >= *deadline) return KeyEvent::Timeout;
        wait_once(deadline);
    }
}

KeyEvent TtyKeyboard::wait_new_key(std::optional<Ticks> deadline) {
    if (auto e = end_event()) return *e;
    if (signals::take_break_event()) return KeyEvent::Break;
    // What was typed before the pause goes into the buffer and does not end it.
    read_waiting();
    if (decode().break_key) return KeyEvent::Break;
    bool fresh = false;
    for (;;) {
        if (auto e = end_event()) return *e;
        if (signals::take_break_event()) return KeyEvent::Break;
        if (deadline && clock_.now() >= *deadline) return KeyEvent::Timeout;
        // Bytes that were waiting and only now settle (a lone Esc) are old keys too.
        fresh |= wait_once(deadline);
        const Seen seen = decode();
        if (seen.break_key) return KeyEvent::Break;
        if (seen.key && fresh) return KeyEvent::Key;
    }
}

void TtyKeyboard::flush() {
    tcflush(fd_, TCIFLUSH);
    decoder_.clear();
    buffer_.clear();
}

std::string TtyKeyboard::take_typed_ahead(char erase) {
    read_waiting();
    decode();
    std::string bytes;
    for (const Key& k : buffer_) bytes += key_bytes(k, erase);
    buffer_.clear();
    return bytes;
}

void TtyKeyboard::give_back(const std::string& bytes) {
    if (!bytes.empty()) decoder_.feed(bytes, clock_.now());
}

bool TtyKeyboard::take_break() {
    return signals::take_break();
}

bool TtyKeyboard::break_pressed() {
    read_waiting();
    bool pressed = decode().break_key || signals::take_break_event();
    const auto ctrl_c = std::find(buffer_.begin(), buffer_.end(), Key::ascii(3));
    if (ctrl_c != buffer_.end()) {
        buffer_.erase(ctrl_c);
        pressed = true;
    }
    if (pressed) signals::mark_break();
    return pressed;
}

bool TtyKeyboard::termination_requested() {
    return hung_up_ || signals::termination_requested();
}

TtyKeyboard::Seen TtyKeyboard::decode() {
    Seen seen;
    while (auto k = decoder_.next(clock_.now())) {
        if (k->extended == ExtendedKey::Break) {
            // The terminal's Ctrl-Break is the same as SIGINT.
            signals::mark_break();
            signals::take_break_event();
            seen.break_key = true;
            continue;
        }
        if (keep_ && !keep_(*k)) continue;
        seen.key = true;
        if (!is_modifier_or_lock(*k)) buffer_.push_back(*k);
    }
    handle_replies();
    return seen;
}

namespace {

// The kernel may wake a poll late by a thousandth of its timeout (a fifth of the timeout's
// length when the process is niced), about 2 ms on a pause of two seconds. A long wait is
// therefore cut short by more than that, and the caller's loop waits out the rest in a short
// poll, which wakes within tens of microseconds of its deadline.
Ticks early_wake(Ticks remaining) {
    constexpr Ticks short_wait = 0.01 * ticks_per_second;
    return remaining > short_wait ? remaining - remaining / 128 : remaining;
}

}  // namespace

bool TtyKeyboard::wait_once(std::optional<Ticks> deadline) {
    std::optional<Ticks> until = deadline;
    if (auto d = decoder_.deadline(); d && (!until || *d < *until)) until = d;
    // The answer is given up on at its deadline, within whatever wait is under way.
    if (start_answer_ && !answered_ && (!until || answer_deadline_ < *until))
        until = answer_deadline_;

    // A stop asked for while no key wait was under way (files being written, the DOS shell)
    // is acted on before the wait.
    act_on_stop();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {signals::wake_fd(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    timespec timeout{};
    if (until) timeout = seconds_to_timespec(early_wake(*until - clock_.now()) / ticks_per_second);
    const int n = ppoll(fds, count, until ? &timeout : nullptr, nullptr);
    if (n < 0) return false;  // EINTR: the flags say why
    if (count == 2 && (fds[1].revents & POLLIN)) {
        signals::drain_wake();
        if (signals::take_resize() && on_resize_) {
            winsize ws{};
            if (ioctl(fd_, TIOCGWINSZ, &ws) == 0) on_resize_(ws.ws_row, ws.ws_col);
        }
        act_on_stop();
    }
    const short r = fds[0].revents;
    if (r & POLLIN) return read_terminal();
    if (r & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
    return false;
}

void TtyKeyboard::act_on_stop() {
    if (signals::take_stop_request()) {
        if (on_suspend_) on_suspend_(true);
    } else if (signals::take_continued() && on_suspend_) {
        on_suspend_(false);
    }
}

bool TtyKeyboard::read_terminal() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), clock_.now());
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        // End of input or EIO: the terminal is gone.
        hung_up_ = true;
        return false;
    }
}

void TtyKeyboard::read_waiting() {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        if (!(p.revents & POLLIN)) {
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
            return;
        }
        if (!read_terminal()) return;
    }
}

namespace {

// Takes the display's answers found in `r` into `into`; true when there was one.
bool merge_display_replies(TerminalReplies& into, const TerminalReplies& r) {
    bool news = false;
    const auto take = [&](auto& to, const auto& from) {
        if (!from) return;
        to = from;
        news = true;
    };
    take(into.background, r.background);
    take(into.colour0, r.colour0);
    take(into.cursor_position, r.cursor_position);
    take(into.cursor_colour, r.cursor_colour);
    take(into.cursor_style, r.cursor_style);
    take(into.version, r.version);
    return news;
}

}  // namespace

void TtyKeyboard::handle_replies() {
    const TerminalReplies r = decoder_.take_replies();
    const bool news = merge_display_replies(start_replies_, r);
    // Terminals answer in the order asked, the device attributes last; a multiplexer may pass
    // some questions on and answer the rest itself, so an answer after them still counts.
    const bool answered = r.keyboard_protocol || r.device_attributes;
    if (answered) decoder_.expect_position_report(false);
    const bool out_of_patience = !answered_ && clock_.now() >= answer_deadline_;
    if (start_answer_ && ((answered && !answered_) || out_of_patience || (answered_ && news))) {
        answered_ = true;
        start_answer_(start_replies_);
    }
    if (!awaiting_reply_) return;
    if (r.keyboard_protocol) {
        awaiting_reply_ = false;
        protocol_supported_ = true;
        enable_protocol();
    } else if (r.device_attributes) {
        awaiting_reply_ = false;
    }
}

void TtyKeyboard::ask_at_start(std::string query,
                               std::function<void(const TerminalReplies&)> answer) {
    start_query_ = std::move(query);
    start_answer_ = std::move(answer);
}

bool TtyKeyboard::start_keyboard_protocol(Ticks patience) {
    decoder_.expect_position_report(start_query_.find("\x1b[6n") != std::string::npos);
    write_terminal(start_query_ + protocol_query);
    awaiting_reply_ = true;
    const Ticks now = clock_.now();
    decoder_.expect_answers(now);
    answer_deadline_ = now + patience;
    answered_ = false;
    // Answers already there are taken at once; the rest come in the waits that follow.
    read_waiting();
    decode();
    return protocol_on_;
}

std::string TtyKeyboard::disable_sequence() const {
    return protocol_on_ ? protocol_off : "";
}

void TtyKeyboard::suspend_keyboard_protocol() {
    // An answer still on its way must not switch the protocol on behind the child's back.
    awaiting_reply_ = false;
    if (!protocol_on_) return;
    write_terminal(protocol_off);
    protocol_on_ = false;
    signals::set_emergency_keyboard("");
}

void TtyKeyboard::resume_keyboard_protocol() {
    if (protocol_supported_ && !protocol_on_) enable_protocol();
}

void TtyKeyboard::enable_protocol() {
    write_terminal(protocol_on);
    protocol_on_ = true;
    signals::set_emergency_keyboard(protocol_off);
}

void TtyKeyboard::write_terminal(const std::string& bytes) {
    novex::write_terminal(fd_, bytes);
}

}  // namespace novex
