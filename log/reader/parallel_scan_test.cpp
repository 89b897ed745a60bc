// The log read by several threads against one scanner: the same stretches, in the same order,
// on logs whose windows start inside records, inside long damaged stretches and on lines of "=".
#include "log/reader/parallel_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "log/reader/testing/damaged_logs.h"
#include "platform/testing/scratch_dir.h"
#include "record/message_record.h"
#include "record/testing/worked_example.h"

namespace novex {
namespace {

struct Seen {
    LogStretch::Kind kind;
    uint64_t offset, length;
    bool ambiguous;
    std::string failure, bytes, fields;
};

// What the reading threads write for a stretch.
std::string rendering(const LogStretch& s) {
    return std::to_string(s.offset) +
           (s.kind == LogStretch::Kind::Record ? s.record.form.message_number : "-");
}

std::vector<Seen> seen_by(const std::string& path, const ScanShape* shape) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<Seen> out;
    const auto note = [&](const LogStretch& s, std::string_view rendered) {
        std::string fields;
        if (s.kind == LogStretch::Kind::Record) fields = format_message_record(s.record.form);
        out.push_back({s.kind, s.offset, s.length, s.ambiguous,
                       s.kind == LogStretch::Kind::Fragment
                           ? std::to_string(s.failure.line) + s.failure.why
                           : std::string(),
                       std::string(s.bytes),
                       fields + (s.record.ambiguous_fields ? "?" : "") + std::string(rendered)});
    };
    if (shape) {
        const StretchRenderer renderer{
            Charset::Ascii, [](const LogStretch& s, Output& text) { text.raw(rendering(s)); }};
        EXPECT_EQ(scan_stretches(fd, note, *shape, &renderer), 0);
    } else {
        LogScanner scanner(fd);
        LogStretch s;
        while (scanner.next(s)) note(s, rendering(s));
    }
    ::close(fd);
    return out;
}

TEST(ParallelScan, GivesTheStretchesOfOneScannerWhereverTheWindowsStart) {
    testing::ScratchDir dir;
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::string path = (dir / "NOVEX.TXT").string();
        testing::write_bytes(dir / "NOVEX.TXT", testing::damaged_log(seed));
        const std::vector<Seen> expected = seen_by(path, nullptr);
        for (const ScanShape shape :
             {ScanShape{97, 2}, ScanShape{700, 3}, ScanShape{4096, 8}, ScanShape{20000, 4}}) {
            const std::vector<Seen> got = seen_by(path, &shape);
            ASSERT_EQ(got.size(), expected.size()) << shape.window;
            for (size_t k = 0; k < got.size(); ++k) {
                const Seen &a = got[k], &b = expected[k];
                ASSERT_EQ(a.kind, b.kind) << shape.window << " #" << k;
                ASSERT_EQ(a.offset, b.offset) << shape.window << " #" << k;
                ASSERT_EQ(a.length, b.length) << shape.window << " #" << k;
                ASSERT_EQ(a.ambiguous, b.ambiguous) << shape.window << " #" << k;
                ASSERT_EQ(a.failure, b.failure) << shape.window << " #" << k;
                ASSERT_EQ(a.bytes, b.bytes) << shape.window << " #" << k;
                ASSERT_EQ(a.fields, b.fields) << shape.window << " #" << k;
            }
        }
    }
}

}  // namespace
}  // namespace novex
