// For the log's tests: messages written into NOVEX.TXT by the editor's own writer, a log's
// bytes read back as stretches.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/testing/fakes.h"
#include "editor/editor.h"
#include "editor/testing/worked_example.h"
#include "log/log_scanner.h"
#include "platform/files/dos_file_system.h"
#include "platform/testing/scratch_dir.h"

namespace novex::testing {

// Each form written by write_message_files into the current folder, one after another, as the
// E command leaves them: the log NOVEX.TXT and the copies.
inline void write_through_editor(const std::vector<MessageForm>& forms) {
    for (const MessageForm& form : forms) {
        DosFileSystem dos;
        FakeMachine fake;
        fake.files = &dos;
        fake.system.out_redirected = true;
        Console console(fake.machine());
        console.start_up();
        EditorState state;
        fake.keyboard.enter();
        write_message_files(console, state, form);
    }
}

// Forms that probe the record layout, each with a label: the worked example, empty fields,
// 255 characters everywhere, fields holding labels, lines of =, code page 437 and control
// codes, END on line 12, twelve lines without END.
inline std::vector<std::pair<std::string, MessageForm>> probing_forms() {
    std::vector<std::pair<std::string, MessageForm>> forms;
    forms.emplace_back("worked example", worked_example_form());
    MessageForm empty;
    empty.message_number = "1";
    forms.emplace_back("empty fields", empty);
    MessageForm longest = worked_example_form();
    for (Text* t : {&longest.your_call, &longest.origin_call, &longest.priority, &longest.handling,
                    &longest.date, &longest.utc_time, &longest.to, &longest.address_line_1,
                    &longest.from, &longest.from_call, &longest.signature})
        *t = std::string(255, 'W');
    for (Text& line : longest.text_lines) line = std::string(255, 'T');
    forms.emplace_back("255 characters everywhere", longest);
    MessageForm labels = worked_example_form();
    labels.your_call = "A ORIGIN CALL: B";
    labels.origin_call = " PRIORITY:  HANDLE: ";
    labels.priority = "YOUR CALL: ";
    labels.handling = " HANDLE: X";
    labels.date = "DATE:  UTC TIME: 1";
    labels.utc_time = " MESSAGE NUMBER: 7";
    labels.from = "FROM:  FROM CALL: ";
    labels.from_call = " FROM CALL: ";
    labels.to = "Address: TO: ";
    labels.text_lines[0] = "BREAK TEXT    X";
    labels.text_lines[1] = "MESSAGE TXT";
    labels.text_lines[2] = "END ";
    labels.text_lines[3] = "";
    labels.text_lines[4] = "end";
    labels.text_lines[5] = "END";
    labels.signature = "BREAK TEXT    ";
    forms.emplace_back("fields holding labels", labels);
    MessageForm separators = worked_example_form();
    separators.telephone = std::string(78, '=');
    separators.text_lines[0] = std::string(78, '=');
    separators.text_lines[1] = std::string(80, '=');
    separators.signature = std::string(78, '=');
    forms.emplace_back("lines of =", separators);
    MessageForm codes = worked_example_form();
    codes.your_call = "\x01\x04\x0F\x7F";
    codes.origin_call = "\xDB\xB0\xB1\xB2\xFF";
    codes.from = "\x80\x9A\xE1 ";
    codes.date = "MAR 5  ";  // its own blanks: lost, as the manual says
    codes.text_lines[0] = "\x10\x11\x13\x16\x17\x18\x19 \x80";
    codes.signature = "\xC9\xCD\xBB";
    forms.emplace_back("code page 437 and control codes", codes);
    MessageForm twelve = worked_example_form();
    for (Text& line : twelve.text_lines) line = "LINE";
    twelve.text_lines[11] = "END";
    forms.emplace_back("END on line 12", twelve);
    MessageForm no_end = worked_example_form();
    for (Text& line : no_end.text_lines) line = "TWELVE LINES NO END";
    forms.emplace_back("twelve lines without END", no_end);
    return forms;
}

// A log's stretches: kind, offset, length, and the record's fields.
struct Stretch {
    LogStretch::Kind kind;
    uint64_t offset, length;
    LogRecord record;
    bool ambiguous;
};

inline std::vector<Stretch> stretches_of_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<Stretch> out;
    LogScanner scanner(fd);
    LogStretch s;
    while (scanner.next(s)) out.push_back({s.kind, s.offset, s.length, s.record, s.ambiguous});
    ::close(fd);
    return out;
}

inline std::vector<Stretch> stretches_of(const std::string& bytes) {
    ScratchDir dir;
    write_bytes(dir / "LOG", bytes);
    return stretches_of_file((dir / "LOG").string());
}

}  // namespace novex::testing
