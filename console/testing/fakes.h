// Fakes for the machine interfaces: a virtual clock, scripted keys, a recording display, speaker
// and system. Header-only, for the unit tests of the console and the editor.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/machine.h"

namespace novex::testing {

struct FakeClock : Clock {
    Ticks t = 0;
    Ticks now() override { return t; }
    void sleep_until(Ticks when) override {
        if (when > t) t = when;
    }
};

// Thrown when the code under test waits for a key that the script does not hold.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the key script is exhausted") {}
};

struct FakeKeyboard : Keyboard {
    struct Scripted {
        Ticks at;
        KeyEvent event;
        Key key;
    };
    explicit FakeKeyboard(FakeClock& c) : clock(c) {}

    FakeClock& clock;
    std::deque<Scripted> script;  // what arrives, and when (at <= now: already typed)
    std::deque<Key> buffer;       // keys read from the script but not yet taken
    bool break_mark = false;
    bool terminated = false;
    int flushes = 0;

    // Keys typed at `at` (default: at once, i.e. typed ahead).
    void press(Key key, Ticks at = 0) { script.push_back({at, KeyEvent::Key, key}); }
    void type(const std::string& text, Ticks at = 0) {
        for (char c : text) press(Key::ascii(static_cast<uint8_t>(c)), at);
    }
    void enter(Ticks at = 0) { press(Key::ascii(13), at); }
    // Types a line and Enter.
    void line(const std::string& text, Ticks at = 0) {
        type(text, at);
        enter(at);
    }
    void event(KeyEvent e, Ticks at = 0) { script.push_back({at, e, Key{}}); }

    KeyEvent read_key(Key& key, std::optional<Ticks> deadline) override {
        if (!buffer.empty()) {
            key = buffer.front();
            buffer.pop_front();
            return KeyEvent::Key;
        }
        if (script.empty()) {
            if (deadline) {
                clock.sleep_until(*deadline);
                return KeyEvent::Timeout;
            }
            throw ScriptExhausted();
        }
        Scripted next = script.front();
        if (deadline && next.at > *deadline) {
            clock.sleep_until(*deadline);
            return KeyEvent::Timeout;
        }
        script.pop_front();
        clock.sleep_until(next.at);
        return deliver(next, key);
    }

    KeyEvent wait_new_key(std::optional<Ticks> deadline) override {
        while (!script.empty() && script.front().at <= clock.t &&
               script.front().event == KeyEvent::Key) {
            buffer.push_back(script.front().key);
            script.pop_front();
        }
        if (script.empty() || (deadline && script.front().at > *deadline)) {
            if (!deadline) throw ScriptExhausted();
            clock.sleep_until(*deadline);
            return KeyEvent::Timeout;
        }
        Scripted next = script.front();
        script.pop_front();
        clock.sleep_until(next.at);
        Key key;
        KeyEvent e = deliver(next, key);
        if (e == KeyEvent::Key &&
            !(key.extended == ExtendedKey::Modifier || key.extended == ExtendedKey::Lock))
            buffer.push_back(key);
        return e;
    }

    void flush() override {
        ++flushes;
        buffer.clear();
        while (!script.empty() && script.front().at <= clock.t) script.pop_front();
    }
    bool take_break() override {
        bool b = break_mark;
        break_mark = false;
        return b;
    }
    bool termination_requested() override { return terminated; }
    // Off by default, so that tests see a present before every key; on, keys already typed
    // (buffered or scripted at or before now) count as waiting.
    bool report_waiting = false;
    bool key_waiting() override {
        if (!report_waiting) return false;
        return !buffer.empty() || (!script.empty() && script.front().at <= clock.t &&
                                   script.front().event == KeyEvent::Key);
    }

  private:
    KeyEvent deliver(const Scripted& s, Key& key) {
        if (s.event == KeyEvent::Break) break_mark = true;
        if (s.event == KeyEvent::Terminate || s.event == KeyEvent::Hangup) terminated = true;
        key = s.key;
        return s.event;
    }
};

struct FakeDisplay : Display {
    ScreenState last;
    int presents = 0;
    int bells = 0;
    int restores = 0;
    void present(const ScreenState& s) override {
        last = s;
        ++presents;
    }
    void bell() override { ++bells; }
    void restore() override { ++restores; }
};

struct FakeSpeaker : Speaker {
    struct Sound {
        int frequency;
        Ticks duration;
        Ticks at;  // clock time of the call
    };
    explicit FakeSpeaker(FakeClock& c) : clock(c) {}
    FakeClock& clock;
    std::vector<Sound> sounds;
    int stops = 0;
    void sound(int frequency, Ticks duration) override {
        sounds.push_back({frequency, duration, clock.t});
    }
    void stop() override { ++stops; }
};

struct FakeSystem : System {
    DosVersion version{6, 22};
    bool in_redirected = false;
    bool out_redirected = false;
    std::string stdout_bytes;
    std::string stderr_bytes;
    std::vector<std::string> env;
    std::vector<int> exits;
    DosVersion dos_version() override { return version; }
    bool stdin_redirected() override { return in_redirected; }
    bool stdout_redirected() override { return out_redirected; }
    void write_stdout(const std::string& bytes) override { stdout_bytes += bytes; }
    void write_stderr(const std::string& bytes) override { stderr_bytes += bytes; }
    std::vector<std::string> environment() override { return env; }
    [[noreturn]] void exit(int status) override {
        exits.push_back(status);
        throw ProgramExit{status};
    }
};

struct FakeProcessRunner : ProcessRunner {
    struct Call {
        std::string path;
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    std::vector<Call> calls;
    RunResult result = RunResult::Done;
    // Acts for the child on the screen (writes cells, moves the cursor).
    std::function<void(ScreenState&)> child;
    RunResult run(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, ScreenState& screen) override {
        calls.push_back({path, args, env});
        if (child) child(screen);
        return result;
    }
};

// A file system that has nothing: every open fails as for a missing directory.
struct NoFileSystem : FileSystem {
    std::optional<std::string> current_directory(char drive) override {
        if (drive == 'C') return std::string("\\WORK");
        return std::nullopt;
    }
    ErrorCode open(const std::string&, OpenMode, std::unique_ptr<File>&) override {
        return ErrorCode::PathNotFound;
    }
    ErrorCode open_device(DeviceName, const std::string&, std::unique_ptr<File>&) override {
        return ErrorCode::DeviceUnavailable;
    }
};

// A whole machine of fakes and a console on it.
struct FakeMachine {
    FakeClock clock;
    FakeKeyboard keyboard{clock};
    FakeDisplay display;
    FakeSpeaker speaker{clock};
    NoFileSystem no_files;
    FakeProcessRunner processes;
    FakeSystem system;
    FileSystem* files = &no_files;

    Machine machine() {
        return Machine{display, keyboard, clock, speaker, *files, processes, system};
    }
};

}  // namespace novex::testing
