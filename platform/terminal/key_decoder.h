// Turns the bytes a terminal sends for key presses into the keys of the PC keyboard. Pure: bytes
// go in with the time they arrived, keys come out; it never reads or waits itself.
//
// It knows the terminal's own key strings (from terminfo, given as a table), the common xterm,
// vt220, rxvt and Linux console forms, UTF-8, 8-bit bytes, and the progressive keyboard protocol
// (CSI ... u). A lone Esc cannot be told from the start of a sequence by its bytes alone: it
// becomes a key once `escape_timeout` has passed after the last byte without a continuation.
// Esc followed by bytes that make no sequence is Esc and then those keys: Alt with a key comes
// only from the terminal's own strings and the keyboard protocols.
// Sequences it does not know are swallowed whole as ExtendedKey::Other, never passed on as
// characters. The terminal's replies to queries produce no key at all.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace novex {

// One string of the terminal's key table and the key it stands for.
struct KeyString {
    std::string bytes;
    Key key;
};

// Replies of the terminal to the keyboard's queries, seen among the keys.
struct TerminalReplies {
    bool keyboard_protocol = false;  // CSI ? flags u: the progressive keyboard protocol exists
    bool device_attributes = false;  // CSI ? ... c: the primary device attributes
    // OSC 11 and OSC 4;0: the default background and colour 0, as 16-bit red, green and blue
    // (whatever number of digits the terminal sent); empty where not seen.
    std::optional<std::array<unsigned, 3>> background, colour0;
    // OSC 12: the cursor's colour, in the same form.
    std::optional<std::array<unsigned, 3>> cursor_colour;
    // CSI row ; column R: where the cursor stands, only while one is expected (the same bytes
    // are F3 with modifiers otherwise).
    std::optional<std::array<int, 2>> cursor_position;
    // DCS 1 $ r n SP q ST (DECRQSS of DECSCUSR): the cursor's shape and blinking as a DECSCUSR
    // style, 0 to 6.
    std::optional<int> cursor_style;
    // DCS > | text ST (XTVERSION): the terminal's name and version, "XTerm(379)", "tmux 3.3a".
    std::optional<std::string> version;
};

class KeyDecoder {
  public:
    // About 50 ms: longer than the gap inside a sequence on a slow link, short enough to feel
    // immediate when Esc is pressed alone.
    static constexpr Ticks escape_timeout = 0.05 * ticks_per_second;

    // How long the bytes of an answer to a query may lie apart on a slow link (a serial line,
    // a packet-radio or satellite link that delivers in bursts) and still be one answer.
    static constexpr Ticks answer_gap = 1.0 * ticks_per_second;

    // `table`: the terminal's key strings; entries that do not begin with Esc are ignored (the
    // single control bytes have fixed meanings). They take precedence over the built-in forms.
    explicit KeyDecoder(std::vector<KeyString> table = {});

    // Bytes that arrived at time `at`.
    void feed(std::string_view bytes, Ticks at);
    // The next key, if one is complete at time `now`. An unfinished sequence is settled once
    // `now` has reached deadline(): a lone Esc, Alt with a character, or Other.
    std::optional<Key> next(Ticks now);
    // When the bytes waiting now will be settled without further input; none when nothing is
    // waiting or every waiting byte is already a key.
    std::optional<Ticks> deadline() const;
    // Drops every byte and key not yet taken.
    void clear();
    // Reads and clears the replies seen since the last call.
    TerminalReplies take_replies();
    // While expected, CSI row ; column R is the answer to a cursor position query, not a key;
    // the first one ends the expectation.
    void expect_position_report(bool expected) { expecting_position_ = expected; }
    // Queries went out at `since`: until the device attributes answer them (the last answer of
    // every terminal), or the terminal has sent nothing for answer_gap, a lone Esc and any
    // unfinished sequence wait answer_gap for their rest instead of escape_timeout, so that an
    // answer that trickles in is never taken for keys. The start of an answer that no key
    // begins with (ESC ], ESC P, CSI ? and CSI >) waits that long at any time.
    void expect_answers(Ticks since);

  private:
    enum class Scan { Done, NeedMore };
    Scan scan(std::string_view p, bool settle, size_t& used);
    Scan scan_escape(std::string_view p, bool settle, size_t& used);
    Scan lone_escape(size_t& used);
    Scan scan_csi(std::string_view p, bool settle, size_t& used);
    Scan scan_ss3(std::string_view p, bool settle, size_t& used);
    Scan scan_control_string(std::string_view p, bool settle, size_t& used);
    void decode_osc(std::string_view body);
    void decode_dcs(std::string_view body);
    void decode_csi(std::string_view params, char final_byte);
    void decode_protocol_key(const std::vector<std::vector<long>>& fields, bool is_other_keys);

    // How long the unfinished bytes at the front may wait for their rest at `now`.
    Ticks settle_gap(Ticks now) const;
    bool answers_outstanding(Ticks now) const;

    std::vector<KeyString> table_;
    std::string pending_;  // bytes not yet decoded
    Ticks last_arrival_ = 0;
    bool discarding_ = false;  // inside a sequence too long to be a key
    std::deque<Key> keys_;
    TerminalReplies replies_;
    bool expecting_position_ = false;
    bool answers_expected_ = false;
    Ticks answers_since_ = 0;
};

}  // namespace novex
