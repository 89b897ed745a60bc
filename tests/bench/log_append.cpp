// How long one message takes to write when the log is empty and when it holds 1 GiB (a sparse
// file), and how many bytes of the log are read to find where the record goes. Append looks at
// the last 128 bytes only, so the two times should be alike and the bytes read at most 128.
// Runs the real write_message_files on DosFileSystem, fsync included, in the current folder.
#include "tests/bench/log_append.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/testing/fakes.h"
#include "editor/editor.h"
#include "editor/testing/worked_example.h"
#include "platform/files/dos_file_system.h"

namespace novex {
namespace {

// Counts the bytes the channels read through their files.
class CountingFile : public File {
  public:
    CountingFile(std::unique_ptr<File> inner, uint64_t& bytes_read)
        : inner_(std::move(inner)), bytes_read_(bytes_read) {}
    bool is_char_device() const override { return inner_->is_char_device(); }
    ErrorCode set_raw() override { return inner_->set_raw(); }
    ErrorCode size(uint64_t& out) override { return inner_->size(out); }
    ErrorCode read_at(uint64_t offset, size_t n, std::string& out) override {
        const ErrorCode e = inner_->read_at(offset, n, out);
        bytes_read_ += out.size();
        return e;
    }
    ErrorCode write(const std::string& bytes) override { return inner_->write(bytes); }
    ErrorCode seek(uint64_t offset) override { return inner_->seek(offset); }
    ErrorCode truncate_to_zero() override { return inner_->truncate_to_zero(); }
    ErrorCode close() override { return inner_->close(); }
    std::string identity() const override { return inner_->identity(); }

  private:
    std::unique_ptr<File> inner_;
    uint64_t& bytes_read_;
};

class CountingFileSystem : public FileSystem {
  public:
    uint64_t bytes_read = 0;
    std::optional<std::string> current_directory(char drive) override {
        return inner_.current_directory(drive);
    }
    ErrorCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& out) override {
        std::unique_ptr<File> file;
        const ErrorCode e = inner_.open(path, mode, file);
        if (e == ErrorCode::None) out = std::make_unique<CountingFile>(std::move(file), bytes_read);
        return e;
    }
    ErrorCode open_device(DeviceName d, const std::string& rest,
                          std::unique_ptr<File>& out) override {
        return inner_.open_device(d, rest, out);
    }

  private:
    DosFileSystem inner_;
};

// Bytes this process has read through read system calls, from /proc/self/io; `consumed` is
// what this look itself read, which the next look will count.
uint64_t process_bytes_read(uint64_t& consumed) {
    char text[1024];
    consumed = 0;
    const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t n;
    while ((n = ::read(fd, text + consumed, sizeof text - 1 - consumed)) > 0) consumed += n;
    ::close(fd);
    text[consumed] = '\0';
    const char* at = std::strstr(text, "rchar:");
    return at ? std::strtoull(at + 6, nullptr, 10) : 0;
}

// Writes one message per iteration, the log set back to `log_size` bytes (sparse) before each.
void append_message(benchmark::State& st, uint64_t log_size) {
    testing::FakeMachine fake;
    CountingFileSystem files;
    fake.files = &files;
    fake.system.out_redirected = true;
    Console console(fake.machine());
    console.start_up();
    EditorState state;
    const MessageForm form = testing::worked_example_form();

    uint64_t process_read = 0;
    std::vector<double> times;
    for (auto _ : st) {
        if (::truncate("NOVEX.TXT", static_cast<off_t>(log_size)) != 0) {
            const int fd = ::open("NOVEX.TXT", O_WRONLY | O_CREAT, 0644);
            if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(log_size)) != 0) {
                st.SkipWithError("cannot make the log");
                break;
            }
            ::close(fd);
        }
        fake.keyboard.enter();
        uint64_t look = 0, unused = 0;
        const uint64_t read_before = process_bytes_read(look);
        const auto start = std::chrono::steady_clock::now();
        write_message_files(console, state, form);
        const auto end = std::chrono::steady_clock::now();
        process_read += process_bytes_read(unused) - read_before - look;
        st.SetIterationTime(std::chrono::duration<double>(end - start).count());
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    using benchmark::Counter;
    // The median message of the run: one slow sync does not move it.
    std::sort(times.begin(), times.end());
    if (!times.empty()) st.counters["median_message_us"] = times[times.size() / 2];
    st.counters["log_bytes_read"] =
        Counter(static_cast<double>(files.bytes_read), Counter::kAvgIterations);
    st.counters["process_bytes_read"] =
        Counter(static_cast<double>(process_read), Counter::kAvgIterations);
    ::unlink("NOVEX.TXT");
    ::unlink("42");
}

}  // namespace
}  // namespace novex

namespace novex::bench {

void register_log_append_benchmarks(int messages) {
    for (const auto& [name, size] : {std::pair{log_append_empty, uint64_t{0}},
                                     std::pair{log_append_large, uint64_t{1} << 30}}) {
        benchmark::RegisterBenchmark(name, append_message, size)
            ->UseManualTime()
            ->Iterations(messages)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace novex::bench
