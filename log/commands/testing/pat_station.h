// For the Winlink tests: a pat station of its own under a scratch folder (its configuration,
// mailbox and logs through the XDG folders pat and novex-log both follow), pat-winlink run for
// it with a time limit, a listening station on 127.0.0.1 (telnet and pat's HTTP API) started
// and stopped, and the strings of pat's JSON read back.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "platform/text_encoding.h"

namespace novex::testing {

// Whether pat-winlink is on the PATH.
inline bool pat_installed() {
    return std::system("command -v pat-winlink >/dev/null 2>&1") == 0;
}

// A port on 127.0.0.1 that nothing listens on now.
inline int free_loopback_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

inline int connect_loopback(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    ::close(s);
    return -1;
}

// Whether a socket listens on 127.0.0.1:port (from /proc/net/tcp).
inline bool listening_on(int port) {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port);
    return read_bytes("/proc/net/tcp").find(wanted) != std::string::npos;
}

// A GET to 127.0.0.1:port, the body of the answer ("" when none came within the time).
inline std::string http_get(int port, const std::string& path, int timeout_ms = 10000) {
    const int s = connect_loopback(port);
    if (s < 0) return {};
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::write(s, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        ::close(s);
        return {};
    }
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(s, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(s);
    const size_t head = answer.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : answer.substr(head + 4);
}

// Every string value of `key` in a JSON text, decoded to UTF-8, in order.
inline std::vector<std::string> json_strings(const std::string& json, const std::string& key) {
    std::vector<std::string> values;
    const std::string opening = "\"" + key + "\":\"";
    for (size_t at = json.find(opening); at != std::string::npos; at = json.find(opening, at + 1)) {
        std::string value;
        size_t i = at + opening.size();
        while (i < json.size() && json[i] != '"') {
            if (json[i] != '\\' || i + 1 >= json.size()) {
                value += json[i++];
                continue;
            }
            const char e = json[i + 1];
            i += 2;
            switch (e) {
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case 'b':
                    value += '\b';
                    break;
                case 'f':
                    value += '\f';
                    break;
                case 'u': {
                    uint32_t c = static_cast<uint32_t>(std::stoul(json.substr(i, 4), nullptr, 16));
                    i += 4;
                    if (c >= 0xD800 && c < 0xDC00 && json.compare(i, 2, "\\u") == 0) {
                        const auto low =
                            static_cast<uint32_t>(std::stoul(json.substr(i + 2, 4), nullptr, 16));
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                    append_utf8(value, static_cast<char32_t>(c));
                    break;
                }
                default:
                    value += e;
            }
        }
        values.push_back(value);
    }
    return values;
}

struct PatResult {
    int status = -1;  // -1 when it had to be stopped
    std::string out, err;
};

class PatStation {
  public:
    // A station with the call `call` (none when empty) in its configuration, under `root`;
    // it reports its version to nobody.
    PatStation(std::filesystem::path root, std::string call, std::string extra_config = "")
        : root_(std::move(root)), call_(std::move(call)) {
        std::filesystem::create_directories(root_ / "config" / "pat");
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::create_directories(root_ / "state");
        write_bytes(root_ / "config" / "pat" / "config.json",
                    "{\"mycall\": \"" + call_ + "\", \"version_reporting_disabled\": true" +
                        extra_config + "}\n");
        set_station_settings("origin = NEWINGTON CT\nstation = N0ORIG\n");
    }
    // The station settings novex-log reads for this station: to begin with a place of origin and
    // the worked example's call, so that its messages are the station's own traffic.
    void set_station_settings(const std::string& text) const {
        std::filesystem::create_directories(root_ / "config" / "novex");
        write_bytes(root_ / "config" / "novex" / "station", text);
    }
    ~PatStation() { stop(); }
    PatStation(const PatStation&) = delete;
    PatStation& operator=(const PatStation&) = delete;

    // The environment of every program run for this station: its XDG folders, the PATH.
    std::vector<std::string> environment() const {
        const char* path = std::getenv("PATH");
        return {"LANG=C.UTF-8",
                "HOME=" + (root_ / "home").string(),
                "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                "XDG_DATA_HOME=" + (root_ / "data").string(),
                "XDG_STATE_HOME=" + (root_ / "state").string(),
                std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
    }
    std::filesystem::path config_folder() const { return root_ / "config"; }
    std::filesystem::path mailbox(const std::string& folder, std::string call = "") const {
        return root_ / "data" / "pat" / "mailbox" / (call.empty() ? call_ : call) / folder;
    }
    // The files of one of the mailbox's folders ("out", "in", "sent"), by name.
    std::vector<std::filesystem::path> messages(const std::string& folder,
                                                std::string call = "") const {
        std::vector<std::filesystem::path> files;
        std::error_code ignored;
        for (const auto& e : std::filesystem::directory_iterator(mailbox(folder, call), ignored))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // pat-winlink run for this station, stopped after `timeout_s` seconds.
    PatResult run(const std::vector<std::string>& args, const std::string& input = "",
                  int timeout_s = 60) const {
        ScratchDir io;
        write_bytes(io / "in", input);
        const pid_t pid = start(args, io / "in", io / "out", io / "err");
        PatResult result;
        result.status = wait_for(pid, timeout_s * 1000);
        result.out = read_bytes(io / "out");
        result.err = read_bytes(io / "err");
        return result;
    }

    // Listens for peer-to-peer telnet connections and serves pat's HTTP API, both on
    // 127.0.0.1, until stop(); false when it is not answering on both within 20 s.
    bool listen(int telnet_port, int http_port) {
        http_port_ = http_port;
        const std::string log = (root_ / "listener.log").string();
        listener_ = start(
            {"--listen", "telnet", "http", "--addr", "127.0.0.1:" + std::to_string(http_port)},
            "/dev/null", log, log);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(listener_, &status, WNOHANG) == listener_) {
                listener_ = -1;
                return false;
            }
            // The telnet port is only looked at: a connection that closes at once makes pat
            // give its listener up.
            if (listening_on(telnet_port) && listening_on(http_port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string listener_output() const { return read_bytes(root_ / "listener.log"); }
    std::string http(const std::string& path) const { return http_get(http_port_, path); }

    // Ends the listener: SIGTERM, then SIGKILL when it has not ended within 5 s.
    void stop() {
        if (listener_ < 0) return;
        ::kill(listener_, SIGTERM);
        if (wait_for(listener_, 5000) == -1) {
            ::kill(listener_, SIGKILL);
            ::waitpid(listener_, nullptr, 0);
        }
        listener_ = -1;
    }

  private:
    pid_t start(const std::vector<std::string>& args, const std::filesystem::path& in,
                const std::filesystem::path& out, const std::filesystem::path& err) const {
        const std::vector<std::string> env = environment();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int i = ::open(in.c_str(), O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(i, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char*> argv{const_cast<char*>("pat-winlink")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (const std::string& v : env) envp.push_back(const_cast<char*>(v.c_str()));
            envp.push_back(nullptr);
            ::execvpe("pat-winlink", argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }
    // The exit status, or -1 after killing it when it has not ended within the time.
    static int wait_for(pid_t pid, int timeout_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path root_;
    std::string call_;
    pid_t listener_ = -1;
    int http_port_ = -1;
};

}  // namespace novex::testing
