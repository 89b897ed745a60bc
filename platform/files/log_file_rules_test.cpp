// Where an append goes: the first end-of-file mark among the last 128 bytes, else the end.
#include "platform/files/log_file_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace novex {
namespace {

struct AppendCase {
    const char* what;
    std::string file;
    uint64_t expected;
};

TEST(LogFileRules, AppendPoint) {
    const std::string z(1, end_of_file_mark);
    const std::string body(200, 'a');
    const AppendCase cases[] = {
        {"empty file", "", 0},
        {"no mark", "abc\r\n", 5},
        {"mark alone", z, 0},
        {"mark at the end", "abc" + z, 3},
        {"the first of several marks", "ab" + z + "cd" + z + z, 2},
        {"a mark 128 bytes from the end", z + std::string(127, 'a'), 0},
        {"a mark 129 bytes from the end", z + std::string(128, 'a'), 129},
        {"an early mark beyond the tail, a later one in it", z + body + z + "x", 201},
        {"a long file without a mark", body + body, 400},
    };
    for (const AppendCase& c : cases) {
        const uint64_t size = c.file.size();
        const uint64_t start = append_tail_start(size);
        EXPECT_EQ(append_point(size, std::string_view(c.file).substr(start)), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace novex
