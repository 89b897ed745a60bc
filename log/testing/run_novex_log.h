// The real novex-log run with arguments and extra environment, in the current folder: its
// standard output, standard error and exit status. Its station settings are the folder's own,
// config/novex/station (XDG_CONFIG_HOME unless `env` sets it).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_CTYPE");
        ::setenv("XDG_CONFIG_HOME", (std::filesystem::current_path() / "config").c_str(), 1);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(NOVEX_LOG_BIN)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::alarm(seconds);  // kept across exec
        ::execv(NOVEX_LOG_BIN, argv.data());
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
