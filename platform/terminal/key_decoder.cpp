#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

constexpr char esc = '\x1b';
// A sequence that runs longer than this without its final byte is garbage.
constexpr size_t longest_sequence = 64;

using EK = ExtendedKey;
Key ext(EK k) {
    return Key::ext(k);
}

// Modifiers as terminals encode them: the parameter is 1 + a bit field. The lock bits (Caps Lock
// 64, Num Lock 128) tell a state, not a key held, and are left out.
struct Mods {
    bool shift = false, alt = false, ctrl = false;
    bool other = false;  // Super, Hyper, Meta: keys the PC keyboard does not have
    bool any() const { return shift || alt || ctrl || other; }
};

Mods mods_of(long parameter) {
    const long bits = parameter > 1 ? parameter - 1 : 0;
    return Mods{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 0x38) != 0};
}

bool is_function(EK k) {
    return k >= EK::F1 && k <= EK::F12;
}

// A cursor or function key with modifiers, as the PC keyboard reports it: Shift leaves the
// cursor keys as they are, Ctrl has its own codes for a few of them, anything else has no use.
Key modified(EK k, Mods m) {
    if (is_function(k)) return ext(m.any() ? EK::ShiftedFunction : k);
    if (k == EK::ShiftedFunction || k == EK::Other) return ext(k);
    if (m.alt || m.other) return ext(EK::Other);
    if (!m.ctrl) return ext(k);
    static constexpr std::pair<EK, EK> with_ctrl[] = {
        {EK::Left, EK::CtrlLeft}, {EK::Right, EK::CtrlRight},   {EK::Home, EK::CtrlHome},
        {EK::End, EK::CtrlEnd},   {EK::PageUp, EK::CtrlPageUp}, {EK::PageDown, EK::CtrlPageDown}};
    for (const auto& [plain, ctrl] : with_ctrl)
        if (plain == k) return ext(ctrl);
    return ext(EK::Other);
}

// The numbers of `CSI number ~` (xterm, vt220, rxvt, Linux console). 25 to 34 are F13 to F20 of
// the vt220: the shifted function keys of the Linux console and rxvt.
struct NumberedKey {
    long number;
    EK key;
};
constexpr NumberedKey tilde_keys[] = {{1, EK::Home},
                                      {2, EK::Insert},
                                      {3, EK::Delete},
                                      {4, EK::End},
                                      {5, EK::PageUp},
                                      {6, EK::PageDown},
                                      {7, EK::Home},
                                      {8, EK::End},
                                      {11, EK::F1},
                                      {12, EK::F2},
                                      {13, EK::F3},
                                      {14, EK::F4},
                                      {15, EK::F5},
                                      {17, EK::F6},
                                      {18, EK::F7},
                                      {19, EK::F8},
                                      {20, EK::F9},
                                      {21, EK::F10},
                                      {23, EK::F11},
                                      {24, EK::F12},
                                      {25, EK::ShiftedFunction},
                                      {26, EK::ShiftedFunction},
                                      {28, EK::ShiftedFunction},
                                      {29, EK::ShiftedFunction},
                                      {31, EK::ShiftedFunction},
                                      {32, EK::ShiftedFunction},
                                      {33, EK::ShiftedFunction},
                                      {34, EK::ShiftedFunction}};

EK tilde_key(long n) {
    for (const auto& k : tilde_keys)
        if (k.number == n) return k.key;
    return EK::Other;
}

// The final bytes of `CSI 1 ; m X` and `SS3 X` for the cursor and the first function keys.
constexpr std::string_view letter_finals = "ABCDHFPQRS";
constexpr EK letter_keys[] = {EK::Up,  EK::Down, EK::Right, EK::Left, EK::Home,
                              EK::End, EK::F1,   EK::F2,    EK::F3,   EK::F4};

EK letter_key(char f) {
    const size_t at = letter_finals.find(f);
    return at == std::string_view::npos ? EK::Other : letter_keys[at];
}

// A typed character: its code page 437 code, or Other when the code page has none.
Key character_key(char32_t ch) {
    if (ch < 0x80) return Key::ascii(static_cast<uint8_t>(ch));
    if (auto code = cp437_from_unicode(ch)) return Key::ascii(*code);
    return ext(EK::Other);
}

// A control byte as the PC delivers it: both backspace codes are Backspace (8).
Key control_key(uint8_t b) {
    return Key::ascii(b == 0x7F ? 8 : b);
}

// The control code of Ctrl with a character key, as far as the PC keyboard has one.
constexpr std::string_view ctrl_chars = " @2[\\]^6_-";
constexpr uint8_t ctrl_codes[] = {0, 0, 0, 27, 28, 29, 30, 30, 31, 31};

std::optional<uint8_t> ctrl_code(char32_t ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 'a' + 1);
    if (ch >= 'A' && ch <= 'Z') return static_cast<uint8_t>(ch - 'A' + 1);
    if (ch >= 0x80) return std::nullopt;
    const size_t at = ctrl_chars.find(static_cast<char>(ch));
    if (at == std::string_view::npos) return std::nullopt;
    return ctrl_codes[at];
}

// Length of the UTF-8 sequence a lead byte begins; 0 for a byte that begins none.
size_t utf8_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether the byte at position i (1..3) of a sequence led by `lead` may stand there; this also
// rules out overlong forms, surrogates and code points above U+10FFFF.
bool utf8_continues(uint8_t lead, size_t i, uint8_t b) {
    if (i == 1) {
        if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
        if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
        if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
        if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
    }
    return b >= 0x80 && b <= 0xBF;
}

enum class Utf8 { Complete, Incomplete, Invalid };

// Looks at a UTF-8 sequence at the start of `p`.
Utf8 utf8_at(std::string_view p, size_t& length, char32_t& ch) {
    const auto lead = static_cast<uint8_t>(p[0]);
    length = utf8_length(lead);
    if (length == 0) return Utf8::Invalid;
    ch = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i >= p.size()) return Utf8::Incomplete;
        const auto b = static_cast<uint8_t>(p[i]);
        if (!utf8_continues(lead, i, b)) return Utf8::Invalid;
        ch = (ch << 6) | (b & 0x3F);
    }
    return Utf8::Complete;
}

// Parameters of a control sequence: fields separated by ';', sub-fields by ':'; a missing
// number is -1.
using Fields = std::vector<std::vector<long>>;

Fields parse_fields(std::string_view params) {
    Fields fields(1, std::vector<long>(1, -1));
    for (char c : params) {
        if (c == ';') {
            fields.emplace_back(1, -1);
        } else if (c == ':') {
            fields.back().push_back(-1);
        } else if (c >= '0' && c <= '9') {
            long& v = fields.back().back();
            if (v < 0) v = 0;
            if (v < 100000000) v = v * 10 + (c - '0');
        }
    }
    return fields;
}

long field(const Fields& f, size_t i, size_t j, long fallback) {
    if (i >= f.size() || j >= f[i].size() || f[i][j] < 0) return fallback;
    return f[i][j];
}

// Code points of the keys of the progressive keyboard protocol that have no character.
namespace pk {
constexpr long escape = 27, enter = 13, tab = 9, backspace = 127;
constexpr long caps_lock = 57358, scroll_lock = 57359, num_lock = 57360, print_screen = 57361,
               pause = 57362;
constexpr long kp_0 = 57399, kp_decimal = 57409, kp_divide = 57410, kp_enter = 57414,
               kp_left = 57417, kp_delete = 57426;
constexpr long first_modifier = 57441, last_modifier = 57454;  // Shift, Ctrl, Alt, Super, ...
constexpr long first_private = 57344;
}  // namespace pk

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeyString> table) {
    for (auto& entry : table)
        if (entry.bytes.size() > 1 && entry.bytes[0] == esc) table_.push_back(std::move(entry));
}

void KeyDecoder::feed(std::string_view bytes, Ticks at) {
    if (bytes.empty()) return;
    // A terminal quiet for the answer gap has given every answer it will give.
    if (!answers_outstanding(at)) answers_expected_ = false;
    pending_.append(bytes);
    last_arrival_ = at;
}

void KeyDecoder::expect_answers(Ticks since) {
    answers_expected_ = true;
    answers_since_ = since;
}

bool KeyDecoder::answers_outstanding(Ticks now) const {
    return answers_expected_ && now < std::max(answers_since_, last_arrival_) + answer_gap;
}

Ticks KeyDecoder::settle_gap(Ticks now) const {
    if (pending_.empty() || pending_[0] != esc) return escape_timeout;
    const bool only_an_answer =
        pending_.size() >= 2 && (pending_[1] == ']' || pending_[1] == 'P' ||
                                 (pending_[1] == '[' && pending_.size() >= 3 &&
                                  (pending_[2] == '?' || pending_[2] == '>')));
    return only_an_answer || answers_outstanding(now) ? answer_gap : escape_timeout;
}

std::optional<Key> KeyDecoder::next(Ticks now) {
    while (keys_.empty() && !pending_.empty()) {
        const bool settle = now >= last_arrival_ + settle_gap(now);
        if (discarding_) {
            // The rest of a runaway sequence, up to its final byte.
            const auto b = static_cast<uint8_t>(pending_[0]);
            if (b < 0x20 || b > 0x7E) {
                discarding_ = false;
                continue;
            }
            pending_.erase(0, 1);
            if (b >= 0x40) discarding_ = false;
            continue;
        }
        size_t used = 0;
        if (scan(pending_, settle, used) == Scan::NeedMore) break;
        pending_.erase(0, std::max<size_t>(used, 1));
    }
    if (keys_.empty()) return std::nullopt;
    Key k = keys_.front();
    keys_.pop_front();
    return k;
}

std::optional<Ticks> KeyDecoder::deadline() const {
    if (pending_.empty() || !keys_.empty()) return std::nullopt;
    return last_arrival_ + settle_gap(last_arrival_);
}

void KeyDecoder::clear() {
    discarding_ = false;
    pending_.clear();
    keys_.clear();
}

TerminalReplies KeyDecoder::take_replies() {
    return std::exchange(replies_, TerminalReplies{});
}

KeyDecoder::Scan KeyDecoder::scan(std::string_view p, bool settle, size_t& used) {
    const auto b = static_cast<uint8_t>(p[0]);
    if (b == 0x1B) return scan_escape(p, settle, used);
    used = 1;
    if (b < 0x20 || b == 0x7F) {
        keys_.push_back(control_key(b));
        return Scan::Done;
    }
    if (b < 0x80) {
        keys_.push_back(Key::ascii(b));
        return Scan::Done;
    }
    size_t length = 0;
    char32_t ch = 0;
    switch (utf8_at(p, length, ch)) {
        case Utf8::Complete:
            used = length;
            keys_.push_back(character_key(ch));
            return Scan::Done;
        case Utf8::Incomplete:
            if (!settle) return Scan::NeedMore;
            [[fallthrough]];
        case Utf8::Invalid:
            // An 8-bit terminal: the byte is the character's code.
            keys_.push_back(Key::ascii(b));
            return Scan::Done;
    }
    return Scan::Done;
}

KeyDecoder::Scan KeyDecoder::scan_escape(std::string_view p, bool settle, size_t& used) {
    // An expected position report may look like one of the terminal's own strings (xterm's
    // Alt-Shift-F3 is CSI 1 ; 4 R).
    if (expecting_position_ && p.starts_with("\x1b[")) return scan_csi(p, settle, used);
    // The terminal's own strings first; while the bytes so far could still become one of them,
    // wait for the rest.
    const KeyString* best = nullptr;
    bool could_grow = false;
    for (const auto& entry : table_) {
        if (p.starts_with(entry.bytes)) {
            if (!best || entry.bytes.size() > best->bytes.size()) best = &entry;
        } else if (entry.bytes.starts_with(p)) {
            could_grow = true;
        }
    }
    // An entry that is the start of a longer one waits too: split reads must not decide.
    if (could_grow && !settle) return Scan::NeedMore;
    if (best) {
        used = best->bytes.size();
        keys_.push_back(best->key);
        return Scan::Done;
    }

    if (p.size() == 1) {
        if (!settle) return Scan::NeedMore;
        return lone_escape(used);
    }
    const auto c = static_cast<uint8_t>(p[1]);
    if (c == '[') return scan_csi(p, settle, used);
    if (c == 'O') return scan_ss3(p, settle, used);
    if (c == ']' || c == 'P') {
        if (scan_control_string(p, settle, used) == Scan::NeedMore) return Scan::NeedMore;
        if (used > 0) return Scan::Done;
    }
    if (c == 0x1B) {
        // Esc before a whole sequence is Alt with that key (rxvt); otherwise the first Esc is a
        // key of its own.
        if (p.size() == 2) {
            if (!settle) return Scan::NeedMore;
        } else if (p[2] == '[' || p[2] == 'O') {
            const size_t before = keys_.size();
            const Scan s = scan_escape(p.substr(1), settle, used);
            if (s == Scan::NeedMore) return s;
            ++used;
            if (keys_.size() > before) {
                keys_.resize(before);
                keys_.push_back(ext(EK::Other));
            }
            return s;
        }
        return lone_escape(used);
    }
    // Esc and whatever follows it without making a sequence. A multiplexer (GNU screen, tmux)
    // hands over an Esc and the next key in one write, and Alt with a key has no use in the
    // line editor, so the Esc is a key of its own and what follows is read anew.
    return lone_escape(used);
}

KeyDecoder::Scan KeyDecoder::lone_escape(size_t& used) {
    used = 1;
    keys_.push_back(Key::ascii(27));
    return Scan::Done;
}

KeyDecoder::Scan KeyDecoder::scan_csi(std::string_view p, bool settle, size_t& used) {
    if (p.size() == 2) return settle ? lone_escape(used) : Scan::NeedMore;
    if (p[2] == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
        if (p.size() == 3) {
            if (!settle) return Scan::NeedMore;
            used = 3;
            keys_.push_back(ext(EK::Other));
            return Scan::Done;
        }
        used = 4;
        const char f = p[3];
        keys_.push_back(f >= 'A' && f <= 'E'
                            ? ext(static_cast<EK>(static_cast<int>(EK::F1) + (f - 'A')))
                            : ext(EK::Other));
        return Scan::Done;
    }
    const bool private_marker = p[2] >= '<' && p[2] <= '?';
    for (size_t i = 2; i < p.size(); ++i) {
        const auto b = static_cast<uint8_t>(p[i]);
        // rxvt ends its shifted keys with '$', which is otherwise an intermediate byte.
        const bool rxvt_shift = b == '$' && !private_marker;
        if ((b >= 0x40 && b <= 0x7E) || rxvt_shift) {
            used = i + 1;
            decode_csi(p.substr(2, i - 2), static_cast<char>(b));
            return Scan::Done;
        }
        if (b < 0x20 || b > 0x7E) {
            // Broken off: what came so far is swallowed, the byte that broke it is read anew.
            used = i;
            keys_.push_back(ext(EK::Other));
            return Scan::Done;
        }
        if (i >= longest_sequence) {
            used = i;
            discarding_ = true;
            keys_.push_back(ext(EK::Other));
            return Scan::Done;
        }
    }
    if (!settle) return Scan::NeedMore;
    used = p.size();
    keys_.push_back(ext(EK::Other));
    return Scan::Done;
}

KeyDecoder::Scan KeyDecoder::scan_ss3(std::string_view p, bool settle, size_t& used) {
    if (p.size() == 2) return settle ? lone_escape(used) : Scan::NeedMore;
    for (size_t i = 2; i < p.size(); ++i) {
        const auto b = static_cast<uint8_t>(p[i]);
        if (b >= 0x30 && b <= 0x3F && i < longest_sequence) continue;
        if (b >= 0x30 && b <= 0x3F) {
            used = i;
            discarding_ = true;
            keys_.push_back(ext(EK::Other));
            return Scan::Done;
        }
        if (b < 0x40 || b > 0x7E) {
            used = i;
            keys_.push_back(ext(EK::Other));
            return Scan::Done;
        }
        used = i + 1;
        // Old xterms put the modifier straight after SS3 ("ESC O 5 D"); the last number counts.
        const Fields f = parse_fields(p.substr(2, i - 2));
        const Mods m = mods_of(f.back().front());
        const char final_byte = static_cast<char>(b);
        // The numeric keypad in application mode.
        static constexpr std::string_view keypad_finals = "jklmnopqrstuvwxyX";
        static constexpr std::string_view keypad_chars = "*+,-./0123456789=";
        if (final_byte == 'M') {
            keys_.push_back(Key::ascii(13));
        } else if (final_byte >= 'a' && final_byte <= 'd') {
            // rxvt's Ctrl with the cursor keys.
            keys_.push_back(modified(letter_key(static_cast<char>(final_byte - 'a' + 'A')),
                                     Mods{false, false, true}));
        } else if (auto at = keypad_finals.find(final_byte); at != std::string_view::npos) {
            keys_.push_back(Key::ascii(static_cast<uint8_t>(keypad_chars[at])));
        } else {
            keys_.push_back(modified(letter_key(final_byte), m));
        }
        return Scan::Done;
    }
    if (!settle) return Scan::NeedMore;
    used = p.size();
    keys_.push_back(ext(EK::Other));
    return Scan::Done;
}

// An operating system command (ESC ]) or a device control string (ESC P): only ever a reply to
// a query here (the colours, the terminal's version). `used` stays 0 where the bytes are no
// such reply (Alt-] or Alt-P and what follows).
KeyDecoder::Scan KeyDecoder::scan_control_string(std::string_view p, bool settle, size_t& used) {
    used = 0;
    for (size_t i = 2; i < p.size() && i < longest_sequence; ++i) {
        const auto b = static_cast<uint8_t>(p[i]);
        if (b == 0x07 || (b == 0x1B && i + 1 < p.size() && p[i + 1] == '\\')) {
            if (p[1] == ']')
                decode_osc(p.substr(2, i - 2));
            else
                decode_dcs(p.substr(2, i - 2));
            used = b == 0x07 ? i + 1 : i + 2;
            return Scan::Done;
        }
        if (b == 0x1B && i + 1 == p.size()) return settle ? Scan::Done : Scan::NeedMore;
        if (b < 0x20 || b == 0x7F) return Scan::Done;
    }
    return settle || p.size() >= longest_sequence ? Scan::Done : Scan::NeedMore;
}

namespace {

// "rgb:RR/GG/BB" with 1 to 4 hexadecimal digits each, scaled to 16 bits.
std::optional<std::array<unsigned, 3>> parse_rgb(std::string_view s) {
    if (!s.starts_with("rgb:")) return std::nullopt;
    s.remove_prefix(4);
    std::array<unsigned, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const size_t end = k < 2 ? s.find('/') : s.size();
        if (end == std::string_view::npos || end == 0 || end > 4) return std::nullopt;
        unsigned v = 0;
        for (size_t i = 0; i < end; ++i) {
            const char h = s[i];
            const int d = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
        }
        const unsigned max = (1u << (4 * end)) - 1;
        out[k] = v * 65535u / max;
        s.remove_prefix(k < 2 ? end + 1 : end);
    }
    return out;
}

}  // namespace

void KeyDecoder::decode_osc(std::string_view body) {
    if (body.starts_with("11;"))
        replies_.background = parse_rgb(body.substr(3));
    else if (body.starts_with("4;0;"))
        replies_.colour0 = parse_rgb(body.substr(4));
    else if (body.starts_with("12;"))
        replies_.cursor_colour = parse_rgb(body.substr(3));
}

void KeyDecoder::decode_dcs(std::string_view body) {
    if (body.starts_with(">|")) replies_.version = std::string(body.substr(2));
    // A valid setting; some xterms of old said 0 for valid, as the terminals of DEC did not.
    if ((body.starts_with("1$r") || body.starts_with("0$r")) && body.ends_with(" q") &&
        body.size() == 6 && body[3] >= '0' && body[3] <= '6')
        replies_.cursor_style = body[3] - '0';
}

void KeyDecoder::decode_csi(std::string_view params, char final_byte) {
    if (final_byte == 'R' && expecting_position_) {
        const Fields f = parse_fields(params);
        replies_.cursor_position = std::array<int, 2>{static_cast<int>(field(f, 0, 0, 1)),
                                                      static_cast<int>(field(f, 1, 0, 1))};
        expecting_position_ = false;
        return;
    }
    if (!params.empty() && params[0] >= '<' && params[0] <= '?') {
        // A reply to a query (or a report never asked for): no key.
        if (params[0] == '?' && final_byte == 'u') replies_.keyboard_protocol = true;
        if (params[0] == '?' && final_byte == 'c') {
            replies_.device_attributes = true;
            answers_expected_ = false;
        }
        return;
    }
    if (params.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos) {
        keys_.push_back(ext(EK::Other));
        return;
    }
    const Fields f = parse_fields(params);
    const long event = field(f, 1, 1, 1);
    if (event == 3) return;  // a key let go
    const Mods m = mods_of(field(f, 1, 0, 1));
    switch (final_byte) {
        case 'u':
            decode_protocol_key(f, false);
            return;
        case '~': {
            const long n = field(f, 0, 0, -1);
            if (n == 27 && f.size() >= 3) {
                decode_protocol_key(f, true);  // xterm's modifyOtherKeys
                return;
            }
            keys_.push_back(modified(tilde_key(n), m));
            return;
        }
        // rxvt's modified keys: '^' Ctrl, '$' Shift, '@' Ctrl and Shift.
        case '^':
            keys_.push_back(modified(tilde_key(field(f, 0, 0, -1)), Mods{false, false, true}));
            return;
        case '$':
            keys_.push_back(modified(tilde_key(field(f, 0, 0, -1)), Mods{true, false, false}));
            return;
        case '@':
            keys_.push_back(modified(tilde_key(field(f, 0, 0, -1)), Mods{true, false, true}));
            return;
        case 'a':
        case 'b':
        case 'c':
        case 'd':
            // rxvt's Shift with the cursor keys.
            keys_.push_back(ext(letter_key(static_cast<char>(final_byte - 'a' + 'A'))));
            return;
        default:
            keys_.push_back(modified(letter_key(final_byte), m));
            return;
    }
}

void KeyDecoder::decode_protocol_key(const Fields& f, bool is_other_keys) {
    // CSI key:shifted:base ; modifiers:event ; text u   or   CSI 27 ; modifiers ; key ~
    const long key = is_other_keys ? field(f, 2, 0, 0) : field(f, 0, 0, 0);
    const long shifted = is_other_keys ? -1 : field(f, 0, 1, -1);
    const Mods m = mods_of(field(f, 1, 0, 1));
    std::vector<char32_t> text;
    if (!is_other_keys && f.size() >= 3)
        for (long cp : f[2])
            if (cp > 0) text.push_back(static_cast<char32_t>(cp));

    auto push = [&](Key k) { keys_.push_back(k); };
    auto push_text = [&] {
        for (char32_t ch : text) push(character_key(ch));
    };

    if (key >= pk::first_modifier && key <= pk::last_modifier) return push(ext(EK::Modifier));
    switch (key) {
        case pk::caps_lock:
        case pk::scroll_lock:
            return push(ext(EK::Lock));
        case pk::num_lock:
            return push(ext(m.ctrl && !m.alt ? EK::PauseKey : EK::Lock));
        case pk::print_screen:
            return push(ext(m.ctrl && !m.alt ? EK::PrintEcho : EK::Other));
        case pk::pause:
            return push(ext(m.ctrl ? EK::Break : EK::PauseKey));
        case pk::escape:
            return push(m.alt || m.other ? ext(EK::Other) : Key::ascii(27));
        case pk::enter:
        case pk::kp_enter:
            if (m.alt || m.other) return push(ext(EK::Other));
            return push(Key::ascii(m.ctrl ? 10 : 13));
        case pk::tab:
            return push(m.any() ? ext(EK::Other) : Key::ascii(9));
        case pk::backspace:
        case 8:
            return push(m.alt || m.other ? ext(EK::Other) : Key::ascii(8));
        default:
            break;
    }
    if (key >= pk::kp_0 && key <= pk::kp_decimal) {
        // Digits with Num Lock on (the terminal sends their text), cursor keys with it off.
        if (!text.empty() && !m.ctrl && !m.alt) return push_text();
        static constexpr EK off[] = {EK::Insert, EK::End,    EK::Down,  EK::PageDown,
                                     EK::Left,   EK::Other,  EK::Right, EK::Home,
                                     EK::Up,     EK::PageUp, EK::Delete};
        return push(modified(off[key - pk::kp_0], m));
    }
    if (key >= pk::kp_left && key <= pk::kp_delete) {
        static constexpr EK nav[] = {EK::Left,     EK::Right, EK::Up,  EK::Down,   EK::PageUp,
                                     EK::PageDown, EK::Home,  EK::End, EK::Insert, EK::Delete};
        return push(modified(nav[key - pk::kp_left], m));
    }
    char32_t ch = static_cast<char32_t>(key);
    if (key >= pk::kp_divide && key < pk::kp_left) {
        static constexpr std::string_view kp = "/*-+\r=,";
        ch = static_cast<char32_t>(kp[key - pk::kp_divide]);
    } else if (key >= pk::first_private || (key == 0 && text.empty())) {
        return push(ext(EK::Other));  // media keys, F13 and beyond, Menu, ...
    }

    if (m.other || (m.ctrl && m.alt)) return push(ext(EK::Other));
    if (m.ctrl) {
        const auto code = ctrl_code(ch);
        return push(code ? Key::ascii(*code) : ext(EK::Other));
    }
    if (m.alt) return push(ext(ch >= 0x20 && ch < 0x7F ? EK::AltLetter : EK::Other));
    if (!text.empty()) return push_text();
    if (m.shift && shifted > 0) return push(character_key(static_cast<char32_t>(shifted)));
    if (m.shift && !is_other_keys && ch < 0x80)
        ch = static_cast<char32_t>(ascii_upper(static_cast<char>(ch)));
    push(character_key(ch));
}

}  // namespace novex
