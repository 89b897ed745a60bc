// How long one message takes to write when the log is empty and when it holds about 1 GiB of
// real records, and how many bytes of the log are read to find where the record goes.
// Runs the real write_message_files on DosFileSystem, fsync included, in the current folder.
#include "tests/bench/log_append.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "console/testing/fakes.h"
#include "editor/editor.h"
#include "platform/files/dos_file_system.h"
#include "record/testing/worked_example.h"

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

// Writes one message per iteration in `folder`, the log set back to `log_size` bytes before each:
// empty, or `source` (linked in as NOVEX.TXT) as it was.
void append_message(benchmark::State& st, const std::string& folder, const std::string& source) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    uint64_t log_size = 0;
    if (!source.empty()) {
        log_size = std::filesystem::file_size(source);
        if (::link(source.c_str(), "NOVEX.TXT") != 0 && errno != EEXIST) {
            st.SkipWithError("cannot link the log");
            std::filesystem::current_path(home);
            return;
        }
    }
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
    if (::truncate("NOVEX.TXT", static_cast<off_t>(log_size)) != 0) st.SkipWithError("log");
    ::unlink("NOVEX.TXT");
    ::unlink("42");
    std::filesystem::current_path(home);
}

}  // namespace
}  // namespace novex

namespace novex::bench {

namespace {

// One append's calls bare, timed: the copy `copy_path` created, its folder and the log opened,
// the folder synced, the copy written, the record appended to the log, both synced (the
// editor's record and copy sizes). The time in milliseconds; throws where a call fails.
double bare_append_ms(const std::string& folder, const std::string& copy_path,
                      const std::string& log) {
    const std::string record(580, 'R'), copy(578, 'C');
    const auto start = std::chrono::steady_clock::now();
    const int c = ::open(copy_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int l = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    const bool done =
        c >= 0 && d >= 0 && l >= 0 && ::fsync(d) == 0 && ::fstat(l, &st) == 0 &&
        ::write(c, copy.data(), copy.size()) == ssize_t(copy.size()) &&
        ::pwrite(l, record.data(), record.size(), st.st_size) == ssize_t(record.size()) &&
        ::fsync(l) == 0 && ::fsync(c) == 0;
    const auto end = std::chrono::steady_clock::now();
    for (int fd : {c, d, l})
        if (fd >= 0) ::close(fd);
    if (!done) throw std::runtime_error("cannot sync in " + folder);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median_of(std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// A file written and synced (the log before its first append).
void write_synced(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool done = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                      ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!done) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void sync_file_system_of(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool done = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!done) throw std::runtime_error("cannot sync the file system of " + folder);
}

double bare_sync_floor_ms(const std::string& folder, int runs) {
    const std::string log = folder + "/floor-log";
    write_synced(log, "EARLIER\r\n");
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const std::string dir = folder + "/floor-" + std::to_string(run);
        std::filesystem::create_directories(dir);
        ms.push_back(bare_append_ms(dir, dir + "/42", log));
        std::filesystem::remove_all(dir);
    }
    std::filesystem::remove(log);
    return median_of(ms);
}

BareCrowdedAppend bare_append_in_crowded_folder(const std::string& folder, int runs, int copies) {
    const std::string empty = folder + "/bare-empty", crowded = folder + "/bare-crowded";
    for (const std::string& dir : {empty, crowded}) {
        std::filesystem::create_directories(dir);
        write_synced(dir + "/NOVEX.TXT", "EARLIER\r\n");
    }
    for (int k = 0; k < copies; ++k) {
        const int fd = ::open((crowded + "/" + std::to_string(100000 + k)).c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot fill " + crowded);
        ::close(fd);
    }
    std::vector<double> ms[2];
    for (int run = 0; run < runs; ++run) {
        // Which folder goes first alternates, so that neither always follows the other's syncs.
        for (int turn = 0; turn < 2; ++turn) {
            const int k = (run + turn) % 2;
            const std::string& dir = k == 0 ? empty : crowded;
            const std::string copy_path = dir + "/" + std::to_string(42 + run);
            sync_file_system_of(dir);
            ms[k].push_back(bare_append_ms(dir, copy_path, dir + "/NOVEX.TXT"));
            std::filesystem::remove(copy_path);
        }
    }
    std::filesystem::remove_all(empty);
    std::filesystem::remove_all(crowded);
    return {median_of(ms[0]), median_of(ms[1])};
}

void register_log_append_benchmarks(int messages, const std::string& large_log) {
    for (const auto& [name, folder, source] :
         {std::tuple{log_append_empty, "append-empty", std::string()},
          std::tuple{log_append_large, "append-large", large_log}}) {
        benchmark::RegisterBenchmark(name, append_message, std::string(folder), source)
            ->UseManualTime()
            ->Iterations(messages)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace novex::bench
