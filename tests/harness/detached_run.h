// A program started in a session of its own, so without a controlling terminal, for the
// tests of what the programs do before (or instead of) taking the terminal.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "tests/harness/pty_session.h"

namespace novex::e2e {

// One of the programs built beside the editor.
inline std::string program_path(const std::string& program) {
    return (std::filesystem::path(e2e::novex_binary()).parent_path() / program).string();
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The program in a session of its own (no controlling terminal), standard input /dev/null,
// standard output into a file or onto `stdout_path`, in an empty working folder that must stay
// empty.
inline Outcome run_without_terminal(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const std::string& stdout_path = {}) {
    novex::testing::ScratchDir dir;
    novex::testing::ScratchDir out;
    const std::string binary = program_path(program);
    const std::string out_path = stdout_path.empty() ? out.file("stdout") : stdout_path;
    const std::string err_path = out.file("stderr");
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    Outcome run;
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (stdout_path.empty()) run.out = out.read("stdout");
    run.err = out.read("stderr");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the working folder was written";
    return run;
}

}  // namespace novex::e2e
