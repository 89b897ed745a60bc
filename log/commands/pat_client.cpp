// pat run as a child: its input and output through memory files, so a body of any length goes
// in and everything pat says comes out without a pipe that could fill up while it waits.
#include "log/commands/pat_client.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log/reader/log_error.h"
#include "log/reader/log_file.h"
#include "platform/spawn_signals.h"
#include "platform/write_fully.h"

extern char** environ;

namespace novex {

namespace {

FileDescriptor memory_file(const char* name) {
    FileDescriptor fd(::memfd_create(name, MFD_CLOEXEC));
    if (fd.get() < 0)
        throw LogError(std::string("cannot run pat-winlink: ") + std::strerror(errno));
    return fd;
}

std::string contents(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return read_at(fd, 0, static_cast<uint64_t>(st.st_size));
}

// pat's first line on standard error (or on standard output, where it says some things).
std::string first_line(const PatRun& run) {
    for (const std::string* text : {&run.err, &run.out}) {
        size_t start = 0;
        while (start < text->size()) {
            const size_t end = std::min(text->find('\n', start), text->size());
            std::string line = text->substr(start, end - start);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            // pat's log lines begin with the date and time: "2026/12/21 06:33:04 ".
            if (line.size() > 20 && line[4] == '/' && line[7] == '/' && line[13] == ':' &&
                line[19] == ' ')
                line.erase(0, 20);
            if (!line.empty()) return line;
            start = end + 1;
        }
    }
    return "status " + std::to_string(run.status);
}

}  // namespace

std::optional<std::string> find_pat() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        if (folder.empty()) folder.push_back('.');
        const std::string candidate = folder + "/" + std::string(pat_program);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

PatRun run_pat(const std::string& pat, const std::vector<std::string>& args,
               std::string_view input) {
    FileDescriptor in = memory_file("pat-in"), out = memory_file("pat-out"),
                   err = memory_file("pat-err");
    int written = write_fully(in.get(), input);
    if (written == 0 && ::lseek(in.get(), 0, SEEK_SET) != 0) written = errno;
    if (written != 0)
        throw LogError(std::string("cannot run pat-winlink: ") + std::strerror(written));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.get(), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    start_with_default_signals(attributes);

    std::vector<char*> argv{const_cast<char*>(pat.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int error =
        ::posix_spawn(&child, pat.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw LogError("cannot run " + pat + ": " + std::strerror(error));

    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(child, &status, 0);
    } while (got < 0 && errno == EINTR);
    PatRun run;
    run.status = got == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = contents(out.get());
    run.err = contents(err.get());
    return run;
}

std::string pat_config_path(const std::string& pat) {
    const PatRun run = run_pat(pat, {"--help"}, "");
    // The line of the option: `      --config string   Path to config file. (default "...")`.
    for (const std::string* text : {&run.err, &run.out}) {
        const size_t option = text->find("--config ");
        if (option == std::string::npos) continue;
        const size_t line_end = std::min(text->find('\n', option), text->size());
        constexpr std::string_view key = "(default \"";
        const size_t start = text->find(key, option);
        if (start == std::string::npos || start > line_end) continue;
        const size_t end = text->find('"', start + key.size());
        if (end == std::string::npos || end > line_end || end == start + key.size()) continue;
        return text->substr(start + key.size(), end - start - key.size());
    }
    throw LogError("pat-winlink does not say where its configuration is (pat-winlink --help)");
}

std::optional<std::string> pat_environment(const std::string& pat, std::string_view name) {
    const PatRun run = run_pat(pat, {"env"}, "");
    if (run.status != 0) {
        const std::string complaint = first_line(run);
        if (complaint == "Missing mycall") return std::nullopt;
        throw LogError("pat-winlink cannot tell its call sign: " + complaint);
    }
    const std::string key = std::string(name) + "=\"";
    for (size_t at = run.out.find(key); at != std::string::npos; at = run.out.find(key, at + 1)) {
        if (at != 0 && run.out[at - 1] != '\n') continue;
        const size_t start = at + key.size();
        const size_t end = run.out.find('"', start);
        if (end == std::string::npos) return std::nullopt;
        std::string value = run.out.substr(start, end - start);
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> pat_configured_call(const std::string& pat) {
    return pat_environment(pat, "PAT_MYCALL");
}

void pat_compose(const std::string& pat, const PatMessage& message) {
    std::vector<std::string> args{"--mycall=" + message.mycall, "compose",
                                  "--subject=" + message.subject};
    for (const std::string& cc : message.cc) args.push_back("--cc=" + cc);
    // The addresses after "--", so that none is ever read as one of pat's options.
    args.push_back("--");
    for (const std::string& to : message.to) args.push_back(to);
    const PatRun run = run_pat(pat, args, message.body);
    if (run.status != 0) throw LogError("pat-winlink refused the message: " + first_line(run));
}

}  // namespace novex
