// A private CUPS scheduler for tests: cupsd in the foreground with its own configuration, spool
// and state in a scratch folder, listening only on a Unix socket there, with one queue whose
// backend (a small script of this helper's) stores every job's bytes in a file of their own.
// The machine's own printers, /etc/cups and /run/cups are never touched.
//
// Usage:
//   CupsScheduler cups(scratch / "cups");
//   if (!cups.running()) GTEST_SKIP() << cups.failure();
//   cups.export_environment();              // CUPS_SERVER and PRINTER for lp in this process
//   ... print ...
//   std::vector<std::string> jobs = cups.wait_for_jobs(1, 20);
//
// or pass cups.environment() to a child (the editor, the command interpreter). Needs root (cupsd
// drops to the user lp for its jobs) and the cups and cups-client packages; running() is false,
// with the reason in failure(), where cupsd cannot start.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scratch_dir.h"

extern char** environ;

namespace novex::testing {

class CupsScheduler {
  public:
    explicit CupsScheduler(std::filesystem::path folder, std::string queue = "capture")
        : folder_(std::move(folder)), queue_(std::move(queue)) {
        start();
    }
    ~CupsScheduler() { stop(); }
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    bool running() const { return pid_ > 0 && failure_.empty(); }
    const std::string& failure() const { return failure_; }
    const std::string& queue() const { return queue_; }
    std::string socket() const { return (folder_ / "cups.sock").string(); }
    std::filesystem::path jobs_folder() const { return folder_ / "jobs"; }

    // What lp needs to print to the capturing queue as its default destination.
    std::vector<std::string> environment() const {
        return {"CUPS_SERVER=" + socket(), "PRINTER=" + queue_, "LPDEST=" + queue_};
    }
    void export_environment() const {
        ::setenv("CUPS_SERVER", socket().c_str(), 1);
        ::setenv("PRINTER", queue_.c_str(), 1);
        ::setenv("LPDEST", queue_.c_str(), 1);
    }

    // The bytes of the jobs captured so far, in the order they were printed.
    std::vector<std::string> jobs() const {
        std::vector<std::pair<long, std::string>> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(jobs_folder(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("job-", 0) != 0 || name.find('.') != std::string::npos) continue;
            found.emplace_back(std::atol(name.c_str() + 4), read_bytes(entry.path()));
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [id, bytes] : found) out.push_back(std::move(bytes));
        return out;
    }
    // Waits until at least `count` jobs have been captured or `seconds` have passed.
    std::vector<std::string> wait_for_jobs(size_t count, double seconds) const {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::vector<std::string> got = jobs();
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            got = jobs();
        }
        return got;
    }
    // The scheduler's log, for a failing test's message.
    std::string log() const { return read_bytes(folder_ / "log" / "error_log"); }

  private:
    void start() {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            failure_ = "cupsd needs root";
            return;
        }
        if (!fs::exists("/usr/sbin/cupsd")) {
            failure_ = "cupsd is not installed";
            return;
        }
        const fs::path f = folder_;
        std::error_code ec;
        for (const char* sub :
             {"root", "spool", "cache", "state", "tmp", "log", "bin/backend", "jobs"})
            fs::create_directories(f / sub, ec);
        // Parts of cupsd run as the user lp: every folder on the way must let it pass. Only
        // the permission to pass is added; nothing is taken away (think of /tmp).
        for (fs::path p = fs::absolute(f); p != p.root_path(); p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0)
                ::chmod(p.c_str(), (st.st_mode & 07777) | S_IXGRP | S_IXOTH);
        }
        ::chmod((f / "jobs").c_str(), 0700);
        fs::create_symlink("/usr/lib/cups/daemon", f / "bin" / "daemon", ec);
        fs::create_symlink("/usr/lib/cups/filter", f / "bin" / "filter", ec);

        // The backend runs as root (mode 0700) and keeps each job whole under its number; the
        // rename makes a job appear only when all of it is there.
        const fs::path backend = f / "bin" / "backend" / "capture";
        write_bytes(
            backend,
            "#!/bin/sh\n"
            "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
            "dir=\"${DEVICE_URI#capture:}\"\n"
            "if [ $# -ge 6 ]; then cat \"$6\" > \"$dir/job-$1.part\"; "
            "else cat > \"$dir/job-$1.part\"; fi || exit 1\n"
            "mv \"$dir/job-$1.part\" \"$dir/job-$1\"\n");
        ::chmod(backend.c_str(), 0700);

        write_bytes(
            f / "cups-files.conf",
            "ServerRoot " + (f / "root").string() + "\nRequestRoot " + (f / "spool").string() +
                "\nCacheDir " + (f / "cache").string() + "\nStateDir " + (f / "state").string() +
                "\nTempDir " + (f / "tmp").string() + "\nServerBin " + (f / "bin").string() +
                "\nErrorLog " + (f / "log" / "error_log").string() + "\nAccessLog " +
                (f / "log" / "access_log").string() + "\nPageLog " +
                (f / "log" / "page_log").string() + "\nPrintcap " + (f / "printcap").string() +
                "\nUser lp\nGroup lp\nSystemGroup root\n"
                "LogFilePerm 0644\n");
        write_bytes(f / "cupsd.conf", "Listen " + socket() +
                                          "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                          "DefaultAuthType None\nMaxJobs 0\nPreserveJobFiles No\n"
                                          "<Location />\n  Order allow,deny\n  Allow all\n"
                                          "</Location>\n<Policy default>\n  <Limit All>\n"
                                          "    Order deny,allow\n  </Limit>\n</Policy>\n");

        const std::string c = (f / "cupsd.conf").string(), s = (f / "cups-files.conf").string();
        const std::string out = (f / "log" / "cupsd.out").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args = {"/usr/sbin/cupsd", "-f", "-c", c, "-s", s};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int error =
            ::posix_spawn(&pid_, "/usr/sbin/cupsd", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = -1;
            failure_ = "cupsd could not be started";
            return;
        }
        if (!wait_until_listening(20.0)) {
            failure_ = "cupsd did not start: " + read_bytes(out) + log();
            return;
        }
        const int added = run({"/usr/sbin/lpadmin", "-h", socket(), "-p", queue_, "-E", "-v",
                               "capture:" + jobs_folder().string()});
        if (added != 0) failure_ = "lpadmin could not add the queue: " + log();
    }

    bool wait_until_listening(double seconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = socket();
            path.copy(address.sun_path, sizeof address.sun_path - 1);
            const bool connected =
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    int run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (folder_ / "log" / "tools.out").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t child;
        const int error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) return -1;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::filesystem::path folder_;
    std::string queue_;
    pid_t pid_ = -1;
    std::string failure_;
};

}  // namespace novex::testing
