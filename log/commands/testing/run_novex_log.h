// The real novex-log run with arguments and extra environment, in the current folder: its
// standard output, standard error and exit status. Its station settings are the folder's own,
// config/novex/station (XDG_CONFIG_HOME unless `env` sets it).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace novex::testing {

struct LogRun {
    std::string out, err;
    int status = -1;
};

// A run that takes longer than `seconds` is ended by SIGALRM (status -1).
inline LogRun run_novex_log(const std::vector<std::string>& args,
                            const std::vector<std::string>& env = {"LANG=C.UTF-8"},
                            unsigned seconds = 120) {
    ScratchDir io;
    const std::string out_path = (io / "out").string(), err_path = (io / "err").string();
    // Everything the child needs is made before the fork: in a test that runs several at once
    // from threads, a child that allocates can wait forever on a lock another thread held.
    const auto name_of = [](std::string_view e) { return e.substr(0, e.find('=')); };
    std::vector<std::string_view> given;
    for (const std::string& e : env) given.push_back(name_of(e));
    const auto is_given = [&](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string_view name = name_of(*e);
        if (name != "LC_ALL" && name != "LC_CTYPE" && name != "XDG_CONFIG_HOME" && !is_given(name))
            environment.emplace_back(*e);
    }
    if (!is_given("XDG_CONFIG_HOME"))
        environment.push_back("XDG_CONFIG_HOME=" +
                              (std::filesystem::current_path() / "config").string());
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(NOVEX_LOG_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::alarm(seconds);  // kept across exec
        ::execve(NOVEX_LOG_BIN, argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    LogRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_bytes(io / "out");
    run.err = read_bytes(io / "err");
    return run;
}

}  // namespace novex::testing
