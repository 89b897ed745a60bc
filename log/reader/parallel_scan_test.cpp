// The log read by several threads against one scanner: the same stretches, in the same order,
// on logs whose windows start inside records, inside long damaged stretches and on lines of "=".
#include "log/reader/parallel_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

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

// What the reading threads write for a stretch: with a renderer the record and its bytes are
// seen only there.
std::string rendering(const LogStretch& s) {
    return std::to_string(s.offset) +
           (s.kind == LogStretch::Kind::Record
                ? format_message_record(s.record.form()) + (s.record.ambiguous_fields ? "?" : "")
                : "-") +
           "|" + std::string(s.bytes);
}

// The stretches as one scanner (no shape) or the threads give them, with or without a renderer.
std::vector<Seen> seen_by(const std::string& path, const ScanShape* shape, bool rendered_too) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<Seen> out;
    const auto note = [&](const LogStretch& s, std::string_view rendered) {
        std::string fields(rendered);
        if (!rendered_too && s.kind == LogStretch::Kind::Record)
            fields =
                format_message_record(s.record.form()) + (s.record.ambiguous_fields ? "?" : "");
        out.push_back({s.kind, s.offset, s.length, s.ambiguous,
                       s.kind == LogStretch::Kind::Fragment
                           ? std::to_string(s.failure.line) + s.failure.why
                           : std::string(),
                       rendered_too ? std::string() : std::string(s.bytes), fields});
    };
    if (shape) {
        const StretchRenderer renderer{
            Charset::Ascii, [](const LogStretch& s, Output& text) { text.raw(rendering(s)); }};
        EXPECT_EQ(scan_stretches(fd, note, *shape, rendered_too ? &renderer : nullptr), 0);
    } else {
        LogScanner scanner(fd);
        LogStretch s;
        while (scanner.next(s)) note(s, rendered_too ? rendering(s) : std::string());
    }
    ::close(fd);
    return out;
}

void expect_same(const std::vector<Seen>& got, const std::vector<Seen>& expected, uint64_t window) {
    ASSERT_EQ(got.size(), expected.size()) << window;
    for (size_t k = 0; k < got.size(); ++k) {
        const Seen &a = got[k], &b = expected[k];
        ASSERT_EQ(a.kind, b.kind) << window << " #" << k;
        ASSERT_EQ(a.offset, b.offset) << window << " #" << k;
        ASSERT_EQ(a.length, b.length) << window << " #" << k;
        ASSERT_EQ(a.ambiguous, b.ambiguous) << window << " #" << k;
        ASSERT_EQ(a.failure, b.failure) << window << " #" << k;
        ASSERT_EQ(a.bytes, b.bytes) << window << " #" << k;
        ASSERT_EQ(a.fields, b.fields) << window << " #" << k;
    }
}

// The threads' stretches against one scanner's, with a renderer and without.
// A log of the worked example's record over and over, at least `bytes` long; returns its path.
std::string write_repeated_log(const testing::ScratchDir& dir, size_t bytes) {
    const std::string record = format_message_record(testing::worked_example_form());
    std::string log;
    while (log.size() < bytes) log += record;
    testing::write_bytes(dir / "NOVEX.TXT", log);
    return (dir / "NOVEX.TXT").string();
}

void expect_as_one_scanner(const std::string& path, std::initializer_list<ScanShape> shapes) {
    for (const bool rendered : {false, true}) {
        const std::vector<Seen> expected = seen_by(path, nullptr, rendered);
        for (const ScanShape& shape : shapes)
            expect_same(seen_by(path, &shape, rendered), expected, shape.window);
    }
}

TEST(ParallelScan, GivesTheStretchesOfOneScannerWhereverTheWindowsStart) {
    testing::ScratchDir dir;
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::string path = (dir / "NOVEX.TXT").string();
        testing::write_bytes(dir / "NOVEX.TXT", testing::damaged_log(seed));
        expect_as_one_scanner(
            path, {ScanShape{97, 2}, ScanShape{700, 3}, ScanShape{4096, 8}, ScanShape{20000, 4}});
    }
}

// Long stretches that are not records, which each window's thread stops at its own end: runs
// of NULs (what a crash can leave after an append) and of end-of-file marks across many windows,
// between and around records, and a sparse file whose holes are never read.
TEST(ParallelScan, JoinsALongDamagedStretchAcrossWindowsAsOneScannerGivesIt) {
    testing::ScratchDir dir;
    const std::string path = (dir / "NOVEX.TXT").string();
    const std::string record = format_message_record(testing::worked_example_form());
    const std::string cut = record.substr(0, 300);
    const std::vector<std::pair<std::string, std::string>> logs = {
        {"NULs", std::string(300000, '\0')},
        {"records and NULs",
         record + std::string(200000, '\0') + record + cut + std::string(150000, '\0') + record},
        {"marks then NULs", record + std::string(100000, '\x1a') + std::string(1, '\0') +
                                std::string(90000, '\x1a') + record},
        {"marks only", record + std::string(250000, '\x1a')},
        {"NULs then a cut record", std::string(250000, '\0') + cut},
    };
    for (const auto& [name, bytes] : logs) {
        SCOPED_TRACE(name);
        testing::write_bytes(dir / "NOVEX.TXT", bytes);
        expect_as_one_scanner(path, {ScanShape{4096, 8}, ScanShape{20000, 4}, ScanShape{777, 3}});
    }
    // Holes of a sparse file between records, and one at its end.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    for (const off_t at : {off_t{0}, off_t{3} << 20, off_t{5} << 20})
        ASSERT_EQ(::pwrite(fd, record.data(), record.size(), at),
                  static_cast<ssize_t>(record.size()));
    ASSERT_EQ(::ftruncate(fd, off_t{8} << 20), 0);
    ::close(fd);
    ASSERT_EQ(seen_by(path, nullptr, false).size(), 6u);
    expect_as_one_scanner(path, {ScanShape{65536, 8}, ScanShape{100000, 4}, ScanShape{1 << 20, 2}});
}

// A window's thread starts where a whole record starts, past the separator line inside a record,
// a fragment's and a run of end-of-file marks: windows placed to start on each of them.
TEST(ParallelScan, StartsEachWindowWhereOneScannerStartsAStretch) {
    testing::ScratchDir dir;
    const std::string path = (dir / "NOVEX.TXT").string();
    const std::string record = format_message_record(testing::worked_example_form());
    const size_t inner = record.find(separator_line(), 1);
    ASSERT_NE(inner, std::string::npos);
    const std::string cut = record.substr(0, inner + 40);
    const std::string marks(500, '\x1a');
    struct Case {
        const char* name;
        std::string log;
        uint64_t window;
    };
    const std::vector<Case> cases = {
        {"on a record's own separator line", record + record + record + record + record, inner},
        {"on a fragment", cut + cut + cut + cut + record + cut + record, cut.size()},
        {"on a fragment after a record", record + cut + record + cut + record + cut + record,
         record.size()},
        {"on end-of-file marks after a record", record + marks + record + marks + record + marks,
         record.size()},
        {"inside end-of-file marks", marks + marks + marks + marks + record + marks, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_bytes(dir / "NOVEX.TXT", c.log);
        expect_as_one_scanner(path, {ScanShape{c.window, 2}, ScanShape{c.window, 4}});
    }
}

// What `each` throws on whichever thread's turn it is comes back to the caller, after the same
// stretches as one scanner's up to it and none after: a full disk or a closed pipe while the
// threads read on.
TEST(ParallelScan, StopsAtWhatTheHandOverThrowsAndThrowsItToTheCaller) {
    testing::ScratchDir dir;
    const std::string path = write_repeated_log(dir, 200000);
    const std::vector<Seen> expected = seen_by(path, nullptr, false);
    ASSERT_GT(expected.size(), 100u);
    struct Full : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    const StretchRenderer renderer{
        Charset::Ascii, [](const LogStretch& s, Output& text) { text.number(s.offset); }};
    for (const size_t stop_at : {size_t{0}, size_t{1}, size_t{57}, expected.size() - 1}) {
        for (const bool rendered : {false, true}) {
            SCOPED_TRACE(std::to_string(stop_at) + (rendered ? " rendered" : ""));
            const int fd = ::open(path.c_str(), O_RDONLY);
            std::vector<uint64_t> offsets;
            const auto each = [&](const LogStretch& s, std::string_view text) {
                if (rendered) {
                    EXPECT_EQ(text, std::to_string(s.offset));
                }
                if (offsets.size() == stop_at) throw Full("full");
                offsets.push_back(s.offset);
            };
            EXPECT_THROW(
                scan_stretches(fd, each, ScanShape{4096, 4}, rendered ? &renderer : nullptr), Full);
            ::close(fd);
            ASSERT_EQ(offsets.size(), stop_at);
            for (size_t k = 0; k < stop_at; ++k) ASSERT_EQ(offsets[k], expected[k].offset) << k;
        }
    }
}

// A window whose reading is held up until the other thread has read a window after it and gone
// on into the next: the held-up thread then hands over the other thread's window after its own.
TEST(ParallelScan, HandsOverTheWindowsReadWhileAnEarlierOneWasHeldUp) {
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) < 2)
        GTEST_SKIP() << "one processor: one scanner reads the log";
    testing::ScratchDir dir;
    const std::string path = write_repeated_log(dir, 40000);
    const std::vector<Seen> expected = seen_by(path, nullptr, true);
    const uint64_t window = 4096;
    std::mutex mutex;
    std::condition_variable later;
    std::optional<std::thread::id> held;
    uint64_t held_window = 0;
    std::set<uint64_t> read_after;  // windows after it that the other thread has begun
    std::map<uint64_t, std::thread::id> rendered_on;
    const StretchRenderer renderer{Charset::Ascii, [&](const LogStretch& s, Output& text) {
                                       std::unique_lock lock(mutex);
                                       const std::thread::id self = std::this_thread::get_id();
                                       const uint64_t w = s.offset / window;
                                       rendered_on[s.offset] = self;
                                       if (!held && w >= 2) {
                                           held = self;
                                           held_window = w;
                                           later.wait_for(lock, std::chrono::seconds(20),
                                                          [&] { return read_after.size() >= 2; });
                                       } else if (held && self != *held && w > held_window) {
                                           read_after.insert(w);
                                           later.notify_all();
                                       }
                                       text.raw(rendering(s));
                                   }};
    std::vector<Seen> seen;
    size_t elsewhere = 0;
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(scan_stretches(
                  fd,
                  [&](const LogStretch& s, std::string_view text) {
                      seen.push_back(
                          {s.kind, s.offset, s.length, s.ambiguous, "", "", std::string(text)});
                      std::lock_guard lock(mutex);
                      if (rendered_on.at(s.offset) != std::this_thread::get_id()) ++elsewhere;
                  },
                  ScanShape{window, 2}, &renderer),
              0);
    ::close(fd);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t k = 0; k < seen.size(); ++k) {
        ASSERT_EQ(seen[k].offset, expected[k].offset) << k;
        ASSERT_EQ(seen[k].length, expected[k].length) << k;
        ASSERT_EQ(seen[k].fields, expected[k].fields) << k;
    }
    EXPECT_GT(elsewhere, 0u);
}

}  // namespace
}  // namespace novex
