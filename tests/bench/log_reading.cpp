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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "record/message_record.h"

// Builds synthetic logs, then runs a log-reading program and its peers (grep, tail) as child
// processes and gathers time, memory, instruction and read-byte figures. `write_bench_log` turns
// numbered messages into records. `run_once` starts a command and returns one sample, `Samples`
// collects these, and its summary supplies the medians and the peak. `measure_log_reading` drives
// the whole run: it fills `figures.commands` first, because `measure_instructions` later writes
// into those same entries by index. Child runs share scratch files in one folder, so they must go
// one after another.
extern char** environ;

namespace novex::bench {

namespace {

// The fields depend on `n` alone, so a log of a given size has the same content each time. The
// moduli differ to vary the combinations, and the added bases hold digit counts steady: the time
// runs from 1000Z to 2299Z, the zip code from 10000 to 99998.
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
    // The month moves on every 3000 messages and the day cycles through 1 to 28, which exists in
    // any month: message 3000 gets FEB and 1 + 3000 % 28 = 5, so "FEB 5".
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
    // Message 0 already holds the word, so even the shortest non-empty log has a match. That
    // matters because grep exits with 1 when it finds nothing, and `run_once` takes that as a
    // failure.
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
    // The same name serves each call and is written afresh by time(1), so two runs must not
    // overlap in one folder.
    const std::string rss = folder + "/rss";
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", rss};
    argv.insert(argv.end(), command.begin(), command.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // These pointers look into the strings of `argv`, which must stay unchanged until the spawn.
    // The closing null marks the end of the list for the child.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // `posix_spawn` does not search PATH, hence the full path of time(1). The environment is
    // handed on so that time(1) can itself find commands such as grep or taskset by name.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start /usr/bin/time");
    int status = 0;
    // `wait4` reports the usage of the reaped child together with that of the descendants it
    // waited for, which is how the program's CPU time arrives here through time(1).
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    // time(1) passes on the exit status of the command it ran, so a failing program throws here
    // and its timing never enters the samples.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command[0] + " " + command.back());
    long kib = 0;
    if (FILE* f = std::fopen(rss.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kib) != 1) kib = 0;
        std::fclose(f);
    }
    // Seconds and microseconds joined as milliseconds: 1 s and 250000 us give 1250.
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    ToolRun r;
    // A single run's values travel in the median fields; they become medians once
    // `Samples::summary` has worked over several runs.
    r.median_ms = std::chrono::duration<double, std::milli>(end - start).count();
    r.median_cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    r.peak_rss_kib = kib;
    return r;
}

// Taken by value, so the caller's samples keep their order. Needs at least one value. With an even
// count it gives the upper of the two middle ones: of four, the third smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Gathers the runs of one command. Wall and CPU medians are taken separately and may come from
// different runs, while the memory figure is the largest seen in any of them.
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

// Instructions of a run on one processor under callgrind, from valgrind's own report; -1 when
// valgrind is not there.
double instructions(const std::vector<std::string>& command, const std::string& folder) {
    const std::string report = folder + "/callgrind";
    std::vector<std::string> argv = {"taskset",
                                     "-c",
                                     "0",
                                     "valgrind",
                                     "--tool=callgrind",
                                     "--callgrind-out-file=/dev/null",
                                     "--log-file=" + report};
    argv.insert(argv.end(), command.begin(), command.end());
    try {
        // To a file: on /dev/null grep stops at the first match.
        run_once(argv, folder, folder + "/callgrind-out");
    } catch (const std::runtime_error&) {
        return -1;
    }
    std::FILE* f = std::fopen(report.c_str(), "r");
    if (!f) return -1;
    // Stays -1 when the report has no such line, so the caller sees the same mark as for a run
    // that failed.
    double collected = -1;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        // Valgrind puts a process prefix before its text, so the label is searched for within the
        // line. It is 12 characters long, and the number starts right after it.
        if (const char* at = std::strstr(line, "Collected : ")) collected = std::atof(at + 12);
    }
    std::fclose(f);
    return collected;
}

// The log `times` over, one copy after another, in the file system's own copy (a reflink where it
// has them): a large log made in seconds. Its records are whole, so it reads as one log.
BenchLog repeated_log(const BenchLog& log, const std::string& path, int times) {
    const int in = ::open(log.path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) throw std::runtime_error("cannot write " + path);
    for (int k = 0; k < times; ++k) {
        // Passing `&from` makes the kernel advance this variable and leave the input's own offset
        // alone, so setting it to 0 begins the next copy. The output has no such pointer and moves
        // its own offset, which lays the copies end to end.
        loff_t from = 0;
        while (static_cast<uint64_t>(from) < log.bytes) {
            const ssize_t got =
                ::copy_file_range(in, &from, out, nullptr, log.bytes - uint64_t(from), 0);
            // A call may copy less than asked, which the loop continues from. A result of 0 means
            // no progress and would repeat for ever, so it counts as a failure too.
            if (got <= 0) throw std::runtime_error("cannot write " + path);
        }
    }
    ::close(in);
    ::close(out);
    // The figures follow by multiplication without reading the new file: 1000 records taken 4
    // times are 4000.
    return {path, log.bytes * uint64_t(times), log.records * uint64_t(times)};
}

}  // namespace

// `message`, the search command and its grep peer all take the word from here, so a change keeps
// the log and both searches in step.
const char* const bench_log_word = "BIRTHDAY";

// Needs `figures.commands` filled beforehand: the index passed to `commands` is also the entry
// that receives the result. The first argument goes unused because `commands` returns complete
// command lines.
void measure_instructions(
    const std::string&, const std::string& folder, LogReadingFigures& figures,
    const std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(
        size_t, const BenchLog&)>& commands) {
    // A log of its own, small enough for callgrind's pace.
    const BenchLog log = write_bench_log(folder + "/NOVEX-4.TXT", 4u << 20);
    for (size_t i = 0; i < figures.commands.size(); ++i) {
        const auto [tool, grep] = commands(i, log);
        const double t = instructions(tool, folder), g = instructions(grep, folder);
        // The -1 mark is passed on as it is; divided by the log's size it would turn into a tiny
        // negative fraction that no longer reads as "not measured".
        figures.commands[i].instructions_per_byte = t < 0 ? -1 : t / double(log.bytes);
        figures.commands[i].grep_instructions_per_byte = g < 0 ? -1 : g / double(log.bytes);
    }
    std::filesystem::remove(log.path);
}

void measure_damaged_logs(const std::string& novex_log, const std::string& folder,
                          LogReadingFigures& figures) {
    // 1 GiB of NULs, what a crash can leave after an append: the threads beside one scanner.
    const std::string nuls = folder + "/NULS.TXT";
    {
        const int fd = ::open(nuls.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::string zeros(1u << 20, '\0');
        // 1024 writes of 1 MiB make the 1 GiB.
        for (int k = 0; k < 1024; ++k) {
            if (::write(fd, zeros.data(), zeros.size()) != static_cast<ssize_t>(zeros.size()))
                throw std::runtime_error("cannot write " + nuls);
        }
        ::close(fd);
    }
    const std::vector<std::string> list = {novex_log, "--log", nuls, "list"};
    std::vector<std::string> single = list;
    single.insert(single.begin(), {"taskset", "-c", "0"});
    Samples threads, one;
    // The two variants take turns, so that a slow spell of the machine touches both rather than
    // one of them.
    for (int k = 0; k < 4; ++k) {
        threads.add(run_once(list, folder, "/dev/null"));
        one.add(run_once(single, folder, "/dev/null"));
    }
    figures.damaged.push_back({"list, 1 GiB of NULs (peer: one scanner, taskset -c 0)", "",
                               threads.summary().median_ms, one.summary().median_ms});
    std::filesystem::remove(nuls);
    // 4 GiB, nearly all of it a hole, a record at each end.
    const std::string sparse = folder + "/SPARSE.TXT";
    {
        const std::string record = format_message_record(message(1));
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The 4 is widened to `off_t` before the shift, since 4 << 30 is 4294967296 and does not
        // fit in a 32-bit int.
        const off_t size = off_t{4} << 30;
        // Writing at both ends leaves the range between unwritten; it reads back as NULs, and
        // where the file system supports holes it takes up no blocks.
        if (::pwrite(fd, record.data(), record.size(), 0) < 0 ||
            ::pwrite(fd, record.data(), record.size(), size - off_t(record.size())) < 0)
            throw std::runtime_error("cannot write " + sparse);
        ::close(fd);
    }
    Samples holes;
    for (int k = 0; k < 4; ++k)
        holes.add(run_once({novex_log, "--log", sparse, "list"}, folder, "/dev/null"));
    figures.sparse_ms = holes.summary().median_ms;
    std::filesystem::remove(sparse);
}

void measure_from_end(const std::string& novex_log, const BenchLog& log, const std::string& folder,
                      LogReadingFigures& figures) {
    const std::vector<std::vector<std::string>> picks = {
        {"show", "-1"}, {"radiogram", "-1"}, {"check", "-1"}, {"form", "-1"}, {"show", "-50"}};
    for (const auto& pick : picks) {
        std::vector<std::string> argv = {novex_log, "--log", log.path, "--origin", "X"};
        argv.insert(argv.end(), pick.begin(), pick.end());
        Samples s;
        // The timed runs come first and without strace, whose stop at each traced call would swell
        // the times. The traced run below serves the byte count alone.
        for (int k = 0; k < 5; ++k) s.add(run_once(argv, folder, "/dev/null"));
        // The bytes read from the log, under strace.
        const std::string trace = folder + "/trace";
        // -f follows the program's threads as well, and -y prints the file's path after each
        // descriptor, which is what ties a read to the log.
        std::vector<std::string> traced = {"strace", "-f", "-y", "-e", "trace=read,pread64",
                                           "-o",     trace};
        traced.insert(traced.end(), argv.begin(), argv.end());
        run_once(traced, folder, "/dev/null");
        long bytes = 0;
        if (std::FILE* f = std::fopen(trace.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, f)) {
                // The last equals sign precedes the call's result, while earlier ones may belong
                // to the data shown. A line ending in ", 4096, 8192) = 4096" adds 4096.
                const char* eq = std::strrchr(line, '=');
                // -y closes the path with ">", so including it keeps out files whose longer names
                // merely begin with the log's path.
                if (eq && std::strstr(line, (log.path + ">").c_str())) bytes += std::atol(eq + 1);
            }
            std::fclose(f);
        }
        std::string name;
        for (const std::string& a : pick) name += (name.empty() ? "" : " ") + a;
        figures.from_end.push_back({name, s.summary().median_ms, bytes});
    }
    Samples tail;
    for (int k = 0; k < 5; ++k)
        tail.add(run_once({"tail", "-c", "4096", log.path}, folder, "/dev/null"));
    figures.tail_ms = tail.summary().median_ms;
}

BenchLog write_bench_log(const std::string& path, uint64_t bytes) {
    BenchLog log;
    log.path = path;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    std::string chunk;
    // Adds to `log.bytes` what has reached the file. An empty chunk is harmless: it writes 0 bytes
    // and expects 0.
    const auto flush = [&] {
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
            throw std::runtime_error("cannot write " + path);
        log.bytes += chunk.size();
        chunk.clear();
    };
    // Bytes still waiting in the chunk count towards the target, so the log passes it by less than
    // one record. With a target of 0 the log stays empty.
    while (log.bytes + chunk.size() < bytes) {
        chunk += format_message_record(message(log.records++));
        if (chunk.size() >= (1u << 20)) flush();
    }
    flush();
    ::close(fd);
    return log;
}

// `logs` must hold at least one log, ordered smallest first, and `repeats` must be at least 1, or
// there would be no samples to take a median of. The logs must lie outside `folder`, which is
// removed with all its contents at the end.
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
        {{"list"}, records, 2},           {{"search", bench_log_word}, bench_log_word, 2},
        {{"verify"}, records, 2},         {{"stats"}, records, 2},
        {{"list", "--json"}, records, 3}, {{"list", "--csv"}, records, 3},
    };
    // Works on its own copy of the command line, so the plain form stays usable for the run on all
    // processors.
    const auto one_core = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"taskset", "-c", "0"});
        return argv;
    };
    const auto tool = [&](const Command& c, const BenchLog& log) {
        std::vector<std::string> argv = {novex_log, "--log", log.path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        return argv;
    };
    const auto grep = [&](const Command& c, const BenchLog& log) {
        // No shell is involved, so the space in "BREAK TEXT" needs no quoting: the peer's text
        // reaches grep as one argument.
        return std::vector<std::string>{"grep", "-c", "-F", c.peer, log.path};
    };
    // novex-log writes to /dev/null, as an operator's `>/dev/null` would; grep to a file, because
    // on /dev/null it stops at the first match.
    const std::string grep_out = folder + "/grep-out";
    LogReadingFigures figures;
    figures.logs = logs;
    // Refers to the caller's vector and not to the copy in `figures.logs`, which grows further
    // down and could move its elements.
    const BenchLog& largest = logs.back();
    std::vector<Samples> tools(commands.size()), greps(commands.size());
    std::vector<Samples> tools_one(commands.size()), greps_one(commands.size());
    // Round -1 is the warm-up, so `repeats` rounds are kept after it. Within a round each command
    // runs next to its grep, so both meet similar conditions.
    for (int k = -1; k < repeats; ++k) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const ToolRun t = run_once(tool(commands[i], largest), folder, "/dev/null");
            const ToolRun g = run_once(grep(commands[i], largest), folder, grep_out);
            if (k < 0) continue;  // the file brought into the page cache
            tools[i].add(t);
            greps[i].add(g);
            tools_one[i].add(run_once(one_core(tool(commands[i], largest)), folder, "/dev/null"));
            greps_one[i].add(run_once(one_core(grep(commands[i], largest)), folder, grep_out));
        }
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        CommandFigures f;
        for (const std::string& a : commands[i].args) f.name += (f.name.empty() ? "" : " ") + a;
        f.peer = "grep -c -F '" + commands[i].peer + "'";
        f.goal = commands[i].goal;
        f.tool = tools[i].summary();
        f.grep = greps[i].summary();
        f.one_core = tools_one[i].summary();
        f.grep_one_core = greps_one[i].summary();
        // The instruction goal follows the time goal: commands with goal 2 get 3, and the `--json`
        // and `--csv` ones with goal 3 get 6.
        f.instructions_goal = commands[i].goal == 2 ? 3 : 6;
        // Stops before the last log, whose peak is already known from the timed runs and is added
        // after the loop. This keeps the list in the order of the logs.
        for (size_t l = 0; l + 1 < logs.size(); ++l)
            f.peak_rss_kib.push_back(
                run_once(tool(commands[i], logs[l]), folder, "/dev/null").peak_rss_kib);
        f.peak_rss_kib.push_back(f.tool.peak_rss_kib);
        figures.commands.push_back(f);
    }
    // Memory on a log four times the largest, made for this and removed after.
    const BenchLog four = repeated_log(largest, folder + "/NOVEX-REPEATED.TXT", 4);
    for (size_t i = 0; i < commands.size(); ++i)
        figures.commands[i].peak_rss_kib.push_back(
            run_once(tool(commands[i], four), folder, "/dev/null").peak_rss_kib);
    std::filesystem::remove(four.path);
    // Added after the peaks above, so `figures.logs` and each `peak_rss_kib` match entry for
    // entry. The file itself is gone by now; its size and record count remain for the report.
    figures.logs.push_back(four);
    measure_instructions(novex_log, folder, figures, [&](size_t i, const BenchLog& log) {
        return std::pair(tool(commands[i], log), grep(commands[i], log));
    });
    measure_damaged_logs(novex_log, folder, figures);
    measure_from_end(novex_log, largest, folder, figures);
    std::filesystem::remove_all(folder);
    return figures;
}

}  // namespace novex::bench
