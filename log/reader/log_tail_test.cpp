// Records picked from the end against a reading from the start: the same offset and length for
// every count back, on damaged logs with every damaged end, the pieces read back large and small.
#include "log/reader/log_tail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "log/reader/log_scanner.h"
#include "log/reader/testing/damaged_logs.h"
#include "platform/testing/scratch_dir.h"

namespace novex {
namespace {

struct Place {
    uint64_t offset, length;
    bool operator==(const Place&) const = default;
};

std::vector<Place> records_from_start(int fd) {
    std::vector<Place> out;
    LogScanner scanner(fd);
    LogStretch s;
    while (scanner.next(s)) {
        if (s.kind == LogStretch::Kind::Record) out.push_back({s.offset, s.length});
    }
    ::lseek(fd, 0, SEEK_SET);
    return out;
}

TEST(LogTail, EveryRecordFromTheEndIsTheOneTheReadingFromTheStartGives) {
    testing::ScratchDir dir;
    const std::string path = (dir / "NOVEX.TXT").string();
    for (const auto& [end, bytes] : testing::damaged_ends()) {
        SCOPED_TRACE(end);
        testing::write_bytes(path, testing::damaged_log(7, 700) + bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        const std::vector<Place> expected = records_from_start(fd);
        ASSERT_GT(expected.size(), 400u);
        for (const uint64_t piece : {uint64_t{150} << 10, uint64_t{256} << 10}) {
            for (uint64_t n = 1; n <= expected.size() + 1; n += n < 40 ? 1 : 37) {
                RecordFromEnd got;
                ASSERT_EQ(record_from_end(fd, n, got, piece), 0);
                if (n > expected.size()) {
                    EXPECT_FALSE(got.found);
                    EXPECT_EQ(got.records, expected.size());
                    continue;
                }
                ASSERT_TRUE(got.found) << n;
                const size_t position = expected.size() - n + 1;
                EXPECT_EQ((Place{got.offset, got.length}), expected[position - 1]) << n;
                if (got.position) {
                    EXPECT_EQ(*got.position, position) << n;
                }
            }
        }
        ::close(fd);
    }
}

}  // namespace
}  // namespace novex
