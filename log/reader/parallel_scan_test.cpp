// The log read by several threads against one scanner: the same stretches, in the same order,
// on logs whose windows start inside records, inside long damaged stretches and on lines of "=".
#include "log/reader/parallel_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "platform/testing/scratch_dir.h"
#include "record/message_record.h"
#include "record/testing/worked_example.h"

namespace novex {
namespace {

// Records of the editor's writer with damage of every kind between and inside them.
std::string damaged_log(unsigned seed) {
    std::mt19937 random(seed);
    std::string log;
    for (int k = 0; k < 120; ++k) {
        MessageForm f = testing::worked_example_form();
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
                record.insert(record.size() / 2,
                              format_message_record(testing::worked_example_form()));
                break;
            default:
                break;
        }
        log += record;
    }
    return log;
}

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
        testing::write_bytes(dir / "NOVEX.TXT", damaged_log(seed));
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
