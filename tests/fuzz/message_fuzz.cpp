// A whole message through the editor on fakes, with the real DOS file system in a scratch
// directory: the menu's E command, the header, the addressee block (rejected and typed again as
// often as the input says), the text and the signature, typed as keys; then the files. The log
// and the copy must hold exactly what the record format gives for the fields typed, formatted
// here independently: the 8-bit column and the 14-column zones, every text line up to the END
// line or the twelfth, and in the log one empty line after a text ended early. An earlier log
// is appended to (from its first end-of-file mark among the last 128 bytes), an earlier copy
// replaced. An empty message number, or one naming the log itself, ends the program through
// the fatal-error report and leaves every file as it was.
//
// Input: lines separated by LF. The first is the earlier content of the log and the copy (none
// when empty); the others are typed in the order the editor asks, with the codes that no key
// types dropped. The message number keeps only characters of file names, at most one point.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/testing/fakes.h"
#include "editor/editor.h"
#include "platform/files/dos_file_system.h"
#include "tests/fuzz/fuzz_check.h"

namespace novex {
namespace {

// The codes that a key types into a line: 32 to 255 and the Ctrl letters entered as symbols
// (not Ctrl-Z: code 26 is the files' end-of-file mark, refused with the bell).
bool typeable(uint8_t c) {
    return c >= 32 || std::string_view("\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19")
                              .find(static_cast<char>(c)) != std::string_view::npos;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool file_name_character(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128 ||
           std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

// The message number as typed, and the name its copy gets on the disk.
struct Number {
    std::string typed;
    std::string file;  // empty: the open fails
};

std::string file_name_of(const std::string& typed) {
    std::string name = upper(typed);
    const size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.size() > 8) {
        extension = base.substr(8);
        base.resize(8);
    }
    if (extension.size() > 3) extension.resize(3);
    return extension.empty() ? base : base + "." + extension;
}

Number message_number(const std::string& raw) {
    std::string typed;
    bool dotted = false;
    for (char ch : raw) {
        const uint8_t c = static_cast<uint8_t>(ch);
        if (file_name_character(c)) {
            typed += ch;
        } else if (c == '.' && !dotted && !typed.empty() && typed.size() <= 8) {
            typed += ch;
            dotted = true;
        }
    }
    if (typed.empty()) return {"", ""};
    // A device name would send the copy to a device (a printer, a serial port, the terminal).
    if (reserved_device_of(file_name_of(typed))) typed = "X" + typed;
    if (typed.size() > 255) typed.resize(255);  // what line input takes
    return {typed, file_name_of(typed)};
}

// What print_text gives on a disk file: an 8-bit column, zones of 14, CR LF line ends.
struct RecordWriter {
    std::string bytes;
    uint8_t column = 0;
    RecordWriter& stay(const std::string& text) {
        for (char ch : text) {
            bytes += ch;
            const uint8_t c = static_cast<uint8_t>(ch);
            if (c == 13) {
                column = 0;
            } else if (c >= 32) {
                ++column;
            }
        }
        return *this;
    }
    RecordWriter& zone(const std::string& text) {
        stay(text);
        return stay(std::string(static_cast<size_t>(14 - column % 14), ' '));
    }
    RecordWriter& line(const std::string& text) {
        stay(text);
        return stay("\r\n");
    }
};

// The record of one message; `log` adds the empty line after a text that ended early.
std::string record(const MessageForm& f, bool log) {
    const std::string separator(78, '='), blank_line(75, ' ');
    RecordWriter w;
    w.line(separator);
    w.stay("YOUR CALL: ").zone(f.your_call).stay(" ORIGIN CALL: ").zone(f.origin_call);
    w.stay(" PRIORITY: ").zone(f.priority).stay(" HANDLE: ").line(f.handling);
    w.stay("DATE: ").zone(f.date).stay(" UTC TIME: ").zone(f.utc_time);
    w.stay(" MESSAGE NUMBER: ").line(f.message_number);
    w.line(separator);
    w.line("ADDRESS HEADER");
    w.line(blank_line);
    w.stay("FROM: ").zone(f.from).stay(" FROM CALL: ").line(f.from_call);
    w.stay("TO: ").line(f.to);
    w.stay("Address: ").line(f.address_line_1);
    w.stay("Address: ").line(f.address_line_2);
    w.stay("City: ").line(f.city);
    w.stay("State: ").line(f.state);
    w.stay("Zip Code: ").line(f.zip_code);
    w.stay("Telephone: ").line(f.telephone);
    w.line("MESSAGE TXT");
    w.line(blank_line);
    size_t lines = 0;
    while (lines < 12) {
        w.line(f.text_lines[lines]);
        if (f.text_lines[lines++] == "END") break;
    }
    if (log && lines < 12) w.line("");
    w.zone("BREAK TEXT ").line(f.signature);
    return w.bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<std::string> directory_entries() {
    std::set<std::string> names;
    DIR* d = opendir(".");
    while (dirent* e = d ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    if (d) closedir(d);
    return names;
}

void empty_directory() {
    for (const std::string& name : directory_entries()) unlink(name.c_str());
}

// The log after a record has been appended to `earlier`.
std::string appended(const std::string& earlier, const std::string& rec) {
    size_t at = earlier.size();
    const size_t from = earlier.size() > 128 ? earlier.size() - 128 : 0;
    const size_t mark = earlier.find('\x1A', from);
    if (mark != std::string::npos) at = mark;
    std::string out = earlier.substr(0, at) + rec;
    if (out.size() < earlier.size()) out += earlier.substr(out.size());
    return out;
}

// The typed lines, taken one after another; an exhausted input types empty lines.
struct Lines {
    std::vector<std::string> lines;
    size_t next = 0;
    std::string take() {
        if (next >= lines.size()) return "";
        std::string typed;
        for (char c : lines[next++])
            if (typeable(static_cast<uint8_t>(c)) && typed.size() < 255) typed += c;
        return typed;
    }
    std::string take_raw() { return next < lines.size() ? lines[next++] : ""; }
};

// Whether anything at all was typed into the message's fields: only then is it rescued.
bool anything_typed(const MessageForm& f) {
    const Text* fields[] = {&f.your_call,      &f.origin_call,    &f.priority,       &f.handling,
                            &f.date,           &f.utc_time,       &f.message_number, &f.to,
                            &f.address_line_1, &f.address_line_2, &f.city,           &f.state,
                            &f.zip_code,       &f.telephone,      &f.from,           &f.from_call,
                            &f.signature};
    for (const Text* field : fields)
        if (!field->empty()) return true;
    for (const Text& line : f.text_lines)
        if (!line.empty()) return true;
    return false;
}

}  // namespace
}  // namespace novex

namespace {

// The scratch directory (on tmpfs where there is one) is the current directory while an input
// runs, and only then: libFuzzer's own paths stay relative to where it was started.
struct InScratch {
    int home = open(".", O_RDONLY | O_DIRECTORY);
    InScratch() {
        static const std::string dir = [] {
            const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
            const std::string d = base + "/novex-message-fuzz-" + std::to_string(getpid());
            mkdir(d.c_str(), 0700);
            // Names are created as the bytes typed (the C locale), and rescued messages go to a
            // folder of the fuzzer's own.
            setenv("LANG", "C", 1);
            unsetenv("LC_ALL");
            unsetenv("LC_CTYPE");
            setenv("XDG_STATE_HOME", (d + "-state").c_str(), 1);
            // Plain storage for the exit handler: `dir` itself is destroyed before it runs.
            static char scratch[256], state[256], state_novex[256], rescued[256];
            std::snprintf(scratch, sizeof scratch, "%s", d.c_str());
            std::snprintf(state, sizeof state, "%s-state", d.c_str());
            std::snprintf(state_novex, sizeof state_novex, "%s-state/novex", d.c_str());
            std::snprintf(rescued, sizeof rescued, "%s-state/novex/rescued.txt", d.c_str());
            std::atexit([] {
                if (chdir(scratch) == 0) novex::empty_directory();
                rmdir(scratch);
                unlink(rescued);
                rmdir(state_novex);
                rmdir(state);
            });
            return d;
        }();
        if (chdir(dir.c_str()) != 0) std::abort();
        novex::empty_directory();
        unlink(rescue_file().c_str());
    }
    static std::string rescue_file() {
        return std::string(std::getenv("XDG_STATE_HOME")) + "/novex/rescued.txt";
    }
    ~InScratch() {
        if (fchdir(home) != 0) std::abort();
        close(home);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace novex;
    InScratch scratch;

    Lines in;
    std::string all(reinterpret_cast<const char*>(data), size);
    std::stringstream split(all);
    for (std::string l; std::getline(split, l, '\n');) in.lines.push_back(l);
    const std::string earlier = in.take_raw();

    testing::FakeMachine m;
    DosFileSystem disk;
    m.files = &disk;
    Console console{m.machine()};
    EditorState state;
    testing::FakeKeyboard& keys = m.keyboard;

    // What is typed, and the form it must give.
    MessageForm f;
    keys.line("e");
    Text* header[] = {&f.your_call, &f.origin_call, &f.priority, &f.handling, &f.date, &f.utc_time};
    for (Text* field : header) {
        const std::string typed = in.take();
        keys.line(typed);
        *field = upper(typed);
    }
    const Number number = message_number(in.take_raw());
    keys.line(number.typed);
    f.message_number = upper(number.typed);
    Text* block[] = {&f.to,       &f.address_line_1, &f.address_line_2, &f.city,     &f.state,
                     &f.zip_code, &f.telephone,      &f.from,           &f.from_call};
    for (int pass = 0;; ++pass) {
        for (Text* field : block) {
            const std::string typed = in.take();
            keys.line(typed);
            *field = upper(typed);
        }
        std::string answer = in.take();
        if (pass == 4) answer = "Y";
        keys.line(answer);
        if (upper(answer) != "N") break;
    }
    keys.line(in.take());  // the start prompt
    for (size_t k = 0; k < 12; ++k) {
        const std::string typed = in.take();
        keys.line(typed);
        f.text_lines[k] = upper(typed);
        if (f.text_lines[k] == "END") break;
    }
    const std::string signature = in.take();
    keys.line(signature);
    f.signature = upper(signature);
    keys.line(in.take());              // "PRESS ENTER: "
    keys.press(Key::ascii('x'), 1e9);  // for a closing wait, long after everything typed ahead

    const std::string log_name = "NOVEX.TXT";
    const bool names_log = number.file == log_name;
    if (!earlier.empty()) {
        write_file(log_name, earlier);
        if (!number.file.empty()) write_file(number.file, earlier);
    }
    const std::set<std::string> before = directory_entries();

    int status = -1;
    try {
        menu_pass(console, state);
    } catch (const ProgramExit& e) {
        status = e.status;
    } catch (const testing::ScriptExhausted&) {
        FUZZ_CHECK(false, "the editor asked for more lines than it should");
    }

    const std::string log = read_file(log_name);
    if (number.file.empty() || names_log) {
        // The fatal-error report: nothing written, nothing lost.
        FUZZ_CHECK(status == 1,
                   "the fatal-error report ends with status 1, not " + std::to_string(status));
        // A copy named as the log is opened first and creates the log when there was none;
        // the fatal end removes the copy it created, so no file is left behind.
        FUZZ_CHECK(directory_entries() == before, "no file created");
        FUZZ_CHECK(log == earlier, "the log is as it was: " + fuzz::shown(log));
        // The message typed is kept, as the log's record, unless nothing at all was typed.
        const std::string rescued = read_file(InScratch::rescue_file());
        const std::string expected_rescue = anything_typed(f) ? record(f, true) : "";
        FUZZ_CHECK(rescued == expected_rescue, "rescued\n" + fuzz::shown(rescued) + "\nexpected\n" +
                                                   fuzz::shown(expected_rescue));
        return 0;
    }
    FUZZ_CHECK(read_file(InScratch::rescue_file()).empty(), "nothing rescued");
    FUZZ_CHECK(status == -1,
               "the message ends normally, not with status " + std::to_string(status));
    std::set<std::string> expected_entries = {log_name, number.file};
    FUZZ_CHECK(directory_entries() == expected_entries,
               "the log and the copy " + fuzz::shown(number.file));
    const std::string log_expected = appended(earlier, record(f, true));
    FUZZ_CHECK(log == log_expected,
               "log\n" + fuzz::shown(log) + "\nexpected\n" + fuzz::shown(log_expected));
    const std::string copy = read_file(number.file);
    const std::string copy_expected = record(f, false);
    FUZZ_CHECK(copy == copy_expected,
               "copy\n" + fuzz::shown(copy) + "\nexpected\n" + fuzz::shown(copy_expected));
    return 0;
}
