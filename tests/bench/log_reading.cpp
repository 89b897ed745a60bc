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

#include "record/message_record.h"

extern char** environ;

namespace novex::bench {

namespace {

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
    f.text_lines[0] =
        n % 100 == 0 ? std::string("HAPPY ") + bench_log_word + " FROM" : "ARRIVED SAFELY";
    f.text_lines[1] = "ALL WELL HERE LOVE TO ALL";
    f.text_lines[2] = "MESSAGE " + k;
    f.text_lines[3] = "END";
    f.signature = "SIGNATURE " + k;
    return f;
}

// Runs the program under time(1), its output to `out`: wall time, CPU time (time(1)'s own, reaped
// with the program's, is next to nothing) and peak memory. time(1) is a small process of its own,
// so the peak is the program's, not this large process's (a peak survives fork and exec).
ToolRun run_once(const std::vector<std::string>& command, const std::string& folder,
                 const std::string& out) {
    const std::string rss = folder + "/rss";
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
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command[0] + " " + command.back());
    long kib = 0;
    if (FILE* f = std::fopen(rss.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kib) != 1) kib = 0;
        std::fclose(f);
    }
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    ToolRun r;
    r.median_ms = std::chrono::duration<double, std::milli>(end - start).count();
    r.median_cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    r.peak_rss_kib = kib;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Samples {
    std::vector<double> wall, cpu;
    long peak = 0;
    void add(const ToolRun& r) {
        wall.push_back(r.median_ms);
        cpu.push_back(r.median_cpu_ms);
        peak = std::max(peak, r.peak_rss_kib);
    }
    ToolRun summary() const { return {median(wall), median(cpu), peak}; }
};

}  // namespace

const char* const bench_log_word = "BIRTHDAY";

BenchLog write_bench_log(const std::string& path, uint64_t bytes) {
    BenchLog log;
    log.path = path;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    std::string chunk;
    const auto flush = [&] {
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
            throw std::runtime_error("cannot write " + path);
        log.bytes += chunk.size();
        chunk.clear();
    };
    while (log.bytes + chunk.size() < bytes) {
        chunk += format_message_record(message(log.records++));
        if (chunk.size() >= (1u << 20)) flush();
    }
    flush();
    ::close(fd);
    return log;
}

LogReadingFigures measure_log_reading(const std::string& novex_log,
                                      const std::vector<BenchLog>& logs, const std::string& folder,
                                      int repeats) {
    std::filesystem::create_directories(folder);
    const std::string records = "BREAK TEXT";  // once in every record
    struct Command {
        std::vector<std::string> args;
        std::string peer;
        double goal;
    };
    const std::vector<Command> commands = {
        {{"list"}, records, 1.5},           {{"search", bench_log_word}, bench_log_word, 1.5},
        {{"verify"}, records, 1.5},         {{"stats"}, records, 1.5},
        {{"list", "--json"}, records, 2.5}, {{"list", "--csv"}, records, 2.5},
    };
    const auto tool = [&](const Command& c, const BenchLog& log) {
        std::vector<std::string> argv = {novex_log, "--log", log.path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        return argv;
    };
    const auto grep = [&](const Command& c, const BenchLog& log) {
        return std::vector<std::string>{"grep", "-c", "-F", c.peer, log.path};
    };
    // novex-log writes to /dev/null, as an operator's `>/dev/null` would; grep to a file, because
    // on /dev/null it stops at the first match.
    const std::string grep_out = folder + "/grep-out";
    LogReadingFigures figures;
    figures.logs = logs;
    const BenchLog& largest = logs.back();
    std::vector<Samples> tools(commands.size()), greps(commands.size());
    for (int k = -1; k < repeats; ++k) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const ToolRun t = run_once(tool(commands[i], largest), folder, "/dev/null");
            const ToolRun g = run_once(grep(commands[i], largest), folder, grep_out);
            if (k < 0) continue;  // the file brought into the page cache
            tools[i].add(t);
            greps[i].add(g);
        }
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        CommandFigures f;
        for (const std::string& a : commands[i].args) f.name += (f.name.empty() ? "" : " ") + a;
        f.peer = "grep -c -F '" + commands[i].peer + "'";
        f.goal = commands[i].goal;
        f.tool = tools[i].summary();
        f.grep = greps[i].summary();
        for (size_t l = 0; l + 1 < logs.size(); ++l)
            f.peak_rss_kib.push_back(
                run_once(tool(commands[i], logs[l]), folder, "/dev/null").peak_rss_kib);
        f.peak_rss_kib.push_back(f.tool.peak_rss_kib);
        figures.commands.push_back(f);
    }
    std::filesystem::remove_all(folder);
    return figures;
}

}  // namespace novex::bench
