// Logs for the reader's tests: records of the editor's writer with damage of every kind between
// and inside them, and the damaged ends a log can have.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "record/message_record.h"
#include "record/testing/worked_example.h"

namespace novex::testing {

// Records of the editor's writer with damage of every kind between and inside them.
inline std::string damaged_log(unsigned seed, int records = 120) {
    std::mt19937 random(seed);
    std::string log;
    for (int k = 0; k < records; ++k) {
        MessageForm f = worked_example_form();
        f.message_number = std::to_string(k);
        switch (random() % 8) {
            case 0:  // lines of "=": records that could start inside this one
                for (size_t line = 0; line < 6; ++line) f.text_lines[line] = std::string(78, '=');
                f.text_lines[6] = "END";
                break;
            case 1:
                f.your_call = "A ORIGIN CALL: B";
                f.origin_call = " PRIORITY:  HANDLE: ";
                break;
            case 2:
                f.to = std::string(random() % 3000, 'T');
                break;
            default:
                break;
        }
        std::string record = format_message_record(f);
        switch (random() % 10) {
            case 0:
                record.resize(random() % record.size());
                break;
            case 1:
                record[random() % record.size()] = '\x01';
                break;
            case 2:
                record += std::string(1 + random() % 3, '\x1A');
                break;
            case 3:
                record = std::string(random() % 5000, 'x') + "\r\n" + record;
                break;
            case 4:
                // A record inside a record: the outer one cut short where the inner one starts.
                record.insert(record.size() / 2, format_message_record(worked_example_form()));
                break;
            default:
                break;
        }
        log += record;
    }
    return log;
}

// The ends a log can have after a crash or a failed write, each with its label.
inline std::vector<std::pair<std::string, std::string>> damaged_ends() {
    MessageForm f = worked_example_form();
    f.message_number = "LAST";
    const std::string last = format_message_record(f);
    const std::string separator = std::string(78, '=') + "\r\n";
    // Where the last record's 18th line ends: its head and two text lines.
    size_t line_18 = 0;
    for (int k = 0; k < 18; ++k) line_18 = last.find("\r\n", line_18) + 2;
    return {
        {"whole", ""},
        {"cut short", last.substr(0, 400)},
        {"NULs longer than a piece", std::string(600 << 10, '\0')},
        {"end-of-file marks", std::string(128, '\x1a')},
        {"bytes without a line end", "NO LINE END"},
        {"a separator and half a line", separator + "YOUR CALL: "},
        {"a record inside a cut one", last.substr(0, line_18) + last},
        {"cut short, then NULs", last.substr(0, 300) + std::string(4096, '\0')},
        {"a record, then a mark", last + "\x1a"},
        {"lines of =", separator + separator + separator + separator + separator},
    };
}

}  // namespace novex::testing
