// The large log is written from the editor's own formatter: messages that differ in every
// field, one in a hundred holding the searched word.
#include "tests/bench/log_reading.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "editor/message_record.h"

extern char** environ;

namespace novex::bench {

namespace {

const char* const searched = "BIRTHDAY";

MessageForm message(uint64_t n) {
    static const char* const priorities[] = {"ROUTINE", "PRIORITY", "WELFARE", "EMERGENCY"};
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const std::string k = std::to_string(n);
    MessageForm f;
    f.your_call = "N" + std::to_string(n % 10) + "CALL";
    f.origin_call = "W" + std::to_string(n % 7) + "ORG";
    f.priority = priorities[n % 4];
    f.handling = n % 3 ? "HXG" : "";
    f.date = std::string(months[(n / 3000) % 12]) + " " + std::to_string(1 + n % 28);
    f.utc_time = std::to_string(1000 + n % 1300) + "Z";
    f.message_number = k;
    f.to = "ADDRESSEE NUMBER " + k;
    f.address_line_1 = std::to_string(n % 999) + " ELM STREET";
    f.address_line_2 = n % 2 ? "APT " + std::to_string(n % 40) : "";
    f.city = "SPRINGFIELD";
    f.state = "IL";
    f.zip_code = std::to_string(10000 + n % 89999);
    f.telephone = "(555)555-" + std::to_string(1000 + n % 8999);
    f.from = "SENDER " + k;
    f.from_call = "K" + std::to_string(n % 9) + "ABC";
    f.text_lines[0] = n % 100 == 0 ? std::string("HAPPY ") + searched + " FROM" : "ARRIVED SAFELY";
    f.text_lines[1] = "ALL WELL HERE LOVE TO ALL";
    f.text_lines[2] = "MESSAGE " + k;
    f.text_lines[3] = "END";
    f.signature = "SIGNATURE " + k;
    return f;
}

// Runs the program under time(1), its output to a file (grep stops at the first match when it
// writes to /dev/null): wall time and peak memory. time(1) is a small process of its own, so the
// peak is the program's, not this large process's (a peak survives fork and exec).
ToolRun run_once(const std::vector<std::string>& command, const std::string& folder) {
    const std::string out = folder + "/out", rss = folder + "/rss";
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", rss};
    argv.insert(argv.end(), command.begin(), command.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start /usr/bin/time");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command[0] + " " + command.back());
    long kib = 0;
    if (FILE* f = std::fopen(rss.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kib) != 1) kib = 0;
        std::fclose(f);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(), kib};
}

ToolRun median_of(const std::vector<std::string>& argv, const std::string& folder, int repeats) {
    run_once(argv, folder);
    std::vector<double> times;
    long peak = 0;
    for (int k = 0; k < repeats; ++k) {
        const ToolRun r = run_once(argv, folder);
        times.push_back(r.median_ms);
        peak = std::max(peak, r.peak_rss_kib);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}

}  // namespace

LogReadingFigures measure_log_reading(const std::string& novex_log, const std::string& folder,
                                      uint64_t bytes, int repeats) {
    std::filesystem::create_directories(folder);
    const std::string log = folder + "/NOVEX.TXT";
    LogReadingFigures figures;
    {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string chunk;
        while (figures.log_bytes < bytes) {
            chunk += format_message_record(message(figures.records++));
            if (chunk.size() >= (1u << 20)) {
                figures.log_bytes += static_cast<uint64_t>(::write(fd, chunk.data(), chunk.size()));
                chunk.clear();
            }
        }
        figures.log_bytes += static_cast<uint64_t>(::write(fd, chunk.data(), chunk.size()));
        ::close(fd);
    }
    figures.list = median_of({novex_log, "--log", log, "list"}, folder, repeats);
    figures.search = median_of({novex_log, "--log", log, "search", searched}, folder, repeats);
    figures.grep_records = median_of({"grep", "-c", "-F", "BREAK TEXT", log}, folder, repeats);
    figures.grep_word = median_of({"grep", "-c", "-F", searched, log}, folder, repeats);
    std::filesystem::remove_all(folder);
    return figures;
}

}  // namespace novex::bench
