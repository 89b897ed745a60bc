// The key decoder on arbitrary bytes arriving at arbitrary times, driven as the keyboard drives
// it: before bytes that come after a silence, whatever was waiting is settled at its deadline.
// The keys must not depend on how the bytes were split into reads: a decoder fed whole chunks
// and one fed byte by byte at the same moments give the same keys. Every wait settles: once the
// last deadline has passed nothing is left pending. Bytes without Esc are single keys each
// (ASCII as it is, DEL as Backspace).
//
// Input: the first byte picks a terminal's key table; then chunks of [gap][length][bytes], the
// gap in eighths of the Esc timeout.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "tests/fuzz/fuzz_check.h"

namespace novex {
namespace {

using X = ExtendedKey;

KeyString entry(const char* bytes, X key) {
    return KeyString{bytes, Key::ext(key)};
}

// Key tables as terminfo gives them for a few terminals, and none at all.
std::vector<KeyString> table(int which) {
    switch (which % 4) {
        case 0:
            return {};
        case 1:  // xterm
            return {entry("\x1bOA", X::Up),      entry("\x1bOB", X::Down),
                    entry("\x1bOC", X::Right),   entry("\x1bOD", X::Left),
                    entry("\x1bOH", X::Home),    entry("\x1bOF", X::End),
                    entry("\x1b[2~", X::Insert), entry("\x1b[3~", X::Delete),
                    entry("\x1b[5~", X::PageUp), entry("\x1b[6~", X::PageDown),
                    entry("\x1bOP", X::F1),      entry("\x1b[15~", X::F5),
                    entry("\x1b[24~", X::F12)};
        case 2:  // the Linux console
            return {entry("\x1b[A", X::Up),   entry("\x1b[1~", X::Home),
                    entry("\x1b[4~", X::End), entry("\x1b[[A", X::F1),
                    entry("\x1b[[E", X::F5),  entry("\x1b[3~", X::Delete)};
        default:  // entries that are prefixes of one another and of the built-in forms
            return {entry("\x1b[", X::F9),        entry("\x1b[1", X::F10),
                    entry("\x1b[1;5", X::F11),    entry("\x1bO", X::PageUp),
                    entry("\x1b\x1b", X::Insert), entry("\x1bx", X::End)};
    }
}

struct Driven {
    KeyDecoder decoder;
    std::vector<Key> keys;
    explicit Driven(int which) : decoder(table(which)) {}

    void drain(Ticks now) {
        for (int guard = 0; guard < 100000; ++guard) {
            const std::optional<Key> k = decoder.next(now);
            if (!k) return;
            FUZZ_CHECK(k->extended <= X::Other, "a key outside the keyboard");
            keys.push_back(*k);
        }
        FUZZ_CHECK(false, "next() never runs dry");
    }
    // What the keyboard does at a silence: the bytes waiting are settled once their deadline
    // has come.
    void settle_before(Ticks now) {
        for (int guard = 0; guard < 10000; ++guard) {
            const std::optional<Ticks> d = decoder.deadline();
            if (!d || *d > now) return;
            drain(*d);
        }
        FUZZ_CHECK(false, "a deadline that never settles");
    }
    void settle_all() {
        for (int guard = 0; guard < 10000; ++guard) {
            const std::optional<Ticks> d = decoder.deadline();
            if (!d) {
                drain(1e12);
                FUZZ_CHECK(!decoder.deadline(), "bytes left pending after every deadline");
                return;
            }
            drain(*d);
        }
        FUZZ_CHECK(false, "a deadline that never settles");
    }
};

std::string keys_shown(const std::vector<Key>& keys) {
    std::string out;
    for (const Key& k : keys)
        out += k.is_ascii() ? std::to_string(k.code) + " "
                            : "x" + std::to_string(static_cast<int>(k.extended)) + " ";
    return out;
}

}  // namespace
}  // namespace novex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace novex;
    if (size == 0) return 0;
    Driven whole(data[0]);
    Driven bytewise(data[0]);
    std::string all;

    Ticks now = 1000;
    for (size_t i = 1; i + 1 < size;) {
        now += data[i] * (KeyDecoder::escape_timeout / 8);
        const size_t length = std::min<size_t>(data[i + 1], size - i - 2);
        const std::string_view chunk(reinterpret_cast<const char*>(data + i + 2), length);
        i += 2 + length;
        all += chunk;

        whole.settle_before(now);
        whole.decoder.feed(chunk, now);
        whole.drain(now);

        bytewise.settle_before(now);
        for (char c : chunk) {
            bytewise.decoder.feed(std::string_view(&c, 1), now);
            bytewise.drain(now);
        }
        FUZZ_CHECK(whole.keys == bytewise.keys, fuzz::shown(all) + ": whole " +
                                                    keys_shown(whole.keys) + "; byte by byte " +
                                                    keys_shown(bytewise.keys));
    }
    whole.settle_all();
    bytewise.settle_all();
    FUZZ_CHECK(whole.keys == bytewise.keys, fuzz::shown(all) + ": whole " + keys_shown(whole.keys) +
                                                "; byte by byte " + keys_shown(bytewise.keys));

    if (all.find('\x1b') == std::string::npos) {
        std::vector<Key> ascii;
        bool plain = true;
        for (char c : all) {
            const auto b = static_cast<uint8_t>(c);
            if (b >= 0x80) plain = false;
            ascii.push_back(Key::ascii(b == 0x7F ? 8 : b));
        }
        if (plain)
            FUZZ_CHECK(whole.keys == ascii, fuzz::shown(all) + " gave " + keys_shown(whole.keys));
    }
    return 0;
}
