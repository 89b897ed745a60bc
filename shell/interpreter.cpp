#include "shell/interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/files/dos_file_system.h"
#include "platform/files/log_file_rules.h"
#include "platform/text_encoding.h"
#include "shell/command_line.h"
#include "shell/dos_directory.h"
#include "shell/file_commands.h"
#include "shell/prompt_reader.h"
#include "shell/terminal_text.h"

namespace novex::shell {

namespace {

constexpr const char* version_line = "NOVEX-COMMAND Version 2.93";
// CLS leaves the screen white on black, as DOS's does, and the colours at the terminal's own.
constexpr const char* clear_sequence = "\x1b[37;40m\x1b[2J\x1b[H\x1b[0m";

volatile sig_atomic_t interrupted = 0;

void on_interrupt(int) {
    interrupted = 1;
}

// Ctrl-C stops a built-in and brings back the prompt (Ctrl-\ alike: DOS has no quit key); the
// commands /bin/sh runs get them themselves from the terminal. Handled, not ignored, so that the
// programs started have the defaults.
void install_signal_handling() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

// Writes everything unless Ctrl-C comes first; returns false when the rest was not written.
bool write_until_interrupted(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (interrupted) return false;
        const size_t chunk = std::min<size_t>(bytes.size() - done, 4096);
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

void message(const std::string& text) {
    const bool was = interrupted;
    interrupted = 0;
    write_until_interrupted(2, text + "\r\n");
    interrupted = was;
}

std::string working_directory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int open_cloexec(const std::string& path, int flags) {
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
}

}  // namespace

// Where a command's output goes: a descriptor, or a device the interpreter writes to itself
// (the printer's spooler, a serial port).
struct Interpreter::Output {
    int fd = 1;
    std::unique_ptr<File> device;
    std::string device_name;
    bool failed = false;

    bool terminal() const { return !device && ::isatty(fd) == 1; }
    bool write(const std::string& bytes) {
        if (!device) return write_until_interrupted(fd, bytes);
        if (failed || bytes.empty()) return !failed;
        failed = device->write(bytes) != ErrorCode::None;
        return !failed;
    }
};

// The standard input and output of one command line after its redirections.
struct Interpreter::Streams {
    int input = 0;
    Output output;

    ~Streams() {
        if (input != 0) ::close(input);
        if (output.fd != 1) ::close(output.fd);
    }

    void set_output_fd(int fd) {
        if (output.fd != 1) ::close(output.fd);
        output.fd = fd;
        output.device.reset();
    }

    // Opens the targets in the order written (each output file is made, the last one is
    // used); the message of the first that fails, or "".
    std::string open(const std::vector<Redirection>& redirections) {
        for (const Redirection& r : redirections) {
            const bool input_side = r.kind == Redirection::Kind::Input;
            if (r.target.empty()) return input_side ? "File not found" : "File creation error";
            const std::optional<ReservedDevice> device =
                reserved_device_of(last_component(r.target));
            if (input_side) {
                std::string path;
                if (device == ReservedDevice::Null) {
                    path = "/dev/null";
                } else if (device == ReservedDevice::Console) {
                    path = "/dev/tty";
                } else if (device) {
                    return "Access denied";
                } else {
                    bool found = false;
                    path = resolve_dos_path(r.target, found);
                    if (!found) return "File not found";
                }
                const int fd = open_cloexec(path, O_RDONLY);
                if (fd < 0) return "Access denied";
                if (input != 0) ::close(input);
                input = fd;
                continue;
            }
            const int append = r.kind == Redirection::Kind::Append ? O_APPEND : O_TRUNC;
            if (device == ReservedDevice::Null || device == ReservedDevice::Console) {
                const int fd = open_cloexec(
                    device == ReservedDevice::Null ? "/dev/null" : "/dev/tty", O_WRONLY);
                if (fd < 0) return "File creation error";
                set_output_fd(fd);
            } else if (device) {
                std::unique_ptr<File> file;
                const std::string name = ascii_upper(last_component(r.target));
                const std::string shown = name.substr(0, name.find('.'));
                if (open_reserved_device(*device, "", file) != ErrorCode::None)
                    return "Write fault error writing device " + shown;
                set_output_fd(1);
                output.device = std::move(file);
                output.device_name = shown;
            } else {
                bool found = false;
                const std::string path = resolve_dos_path(r.target, found);
                const int fd = path.empty() ? -1 : open_cloexec(path, O_WRONLY | O_CREAT | append);
                if (fd < 0) return "File creation error";
                set_output_fd(fd);
            }
        }
        return "";
    }

    // Ends a device's output (the print job); its failure message, or "".
    std::string close_device() {
        if (!output.device) return "";
        const bool ok = output.device->close() == ErrorCode::None && !output.failed;
        output.device.reset();
        return ok ? "" : "Write fault error writing device " + output.device_name;
    }
};

Interpreter::Interpreter() : folder_(FolderReporter::from_environment()) {
    install_signal_handling();
}

Interpreter::~Interpreter() {
    folder_.report();
}

int Interpreter::run_line(const std::string& line) {
    interrupted = 0;
    const CommandLine parsed = split_redirections(line);
    if (trim(parsed.command).empty() && parsed.redirections.empty()) return 0;

    Streams streams;
    if (const std::string error = streams.open(parsed.redirections); !error.empty()) {
        message(error);
        return 1;
    }
    const Invocation invocation = find_builtin(parsed.command);
    int status;
    if (trim(parsed.command).empty()) {
        status = 0;  // only redirections: the files are made, nothing runs
    } else if (invocation.builtin != Builtin::None) {
        status = run_builtin(invocation.builtin, invocation.arguments, streams.output);
    } else {
        status = run_sh(trim(parsed.command), streams);
    }
    if (const std::string error = streams.close_device(); !error.empty()) {
        message(error);
        status = 1;
    }
    return status;
}

int Interpreter::run_builtin(Builtin builtin, const std::string& arguments, Output& out) {
    switch (builtin) {
        case Builtin::Type:
            return type(arguments, out);
        case Builtin::Echo:
            return echo(arguments, out);
        case Builtin::Cd:
            return cd(arguments, out);
        case Builtin::Cls:
            out.write(clear_sequence);
            return 0;
        case Builtin::Ver:
            out.write(std::string("\r\n") + version_line + "\r\n");
            return 0;
        case Builtin::Exit:
            exit_requested_ = true;
            return 0;
        case Builtin::Help:
            out.write(builtin_help());
            return 0;
        case Builtin::Dir:
            return dir_command(arguments, file_command_io(out));
        case Builtin::Copy:
            return copy_command(arguments, file_command_io(out));
        case Builtin::Del:
            return del_command(arguments, file_command_io(out));
        case Builtin::Ren:
            return ren_command(arguments, file_command_io(out));
        case Builtin::Md:
            return md_command(arguments, file_command_io(out));
        case Builtin::Rd:
            return rd_command(arguments, file_command_io(out));
        case Builtin::None:
            break;
    }
    return 1;
}

FileCommandIo Interpreter::file_command_io(Output& out) {
    FileCommandIo io;
    io.write = [&out](const std::string& bytes) { return out.write(bytes); };
    io.message = message;
    io.ask = [](const std::string& question) -> std::optional<std::string> {
        // The question is the operator's, wherever the output goes.
        const bool was = interrupted;
        interrupted = 0;
        PromptReader reader(interrupted);
        std::string answer;
        const bool got = reader.read([&] { write_until_interrupted(2, question); }, answer);
        write_until_interrupted(2, "\r\n");
        interrupted = was;
        if (!got) return std::nullopt;
        return answer;
    };
    io.interrupted = [] { return interrupted != 0; };
    io.terminal = out.terminal();
    return io;
}

int Interpreter::type(const std::string& arguments, Output& out) {
    const std::vector<std::string> names = words(arguments);
    if (names.empty()) {
        message("Required parameter missing");
        return 1;
    }
    if (names.size() > 1) {
        message("Too many parameters - " + names[1]);
        return 1;
    }
    const std::optional<ReservedDevice> device = reserved_device_of(last_component(names[0]));
    if (device == ReservedDevice::Null) return 0;
    if (device) {
        message("Access denied");
        return 1;
    }
    bool found = false;
    const std::string path = resolve_dos_path(names[0], found);
    if (!found) {
        message("File not found");
        return 1;
    }
    if (is_directory(path)) {
        message("Access denied");
        return 1;
    }
    const int fd = open_cloexec(path, O_RDONLY);
    if (fd < 0) {
        message(errno == EACCES || errno == EPERM ? "Access denied" : "File not found");
        return 1;
    }
    // The file goes through a piece at a time, whatever its size, until its end-of-file mark,
    // its end or a Ctrl-C. On the screen it is shown as characters; into a file or to the
    // printer it goes as the bytes it is.
    const bool terminal = out.terminal();
    TerminalText text;
    std::vector<char> buf(65536);
    bool more = true;
    while (more && !interrupted) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view piece(buf.data(), static_cast<size_t>(n));
        if (const size_t mark = piece.find(end_of_file_mark); mark != std::string_view::npos) {
            piece = piece.substr(0, mark);
            more = false;
        }
        if (!out.write(terminal ? text.convert(piece) : std::string(piece))) more = false;
    }
    ::close(fd);
    if (terminal && !interrupted) out.write(text.finish());
    return 0;
}

int Interpreter::echo(const std::string& arguments, Output& out) {
    if (trim(arguments).empty()) {
        out.write(echo_ ? "ECHO is on\r\n" : "ECHO is off\r\n");
        return 0;
    }
    // The delimiter after ECHO is not part of the text: "ECHO." is an empty line.
    const std::string text = arguments.substr(1);
    const std::string word = ascii_upper(trim(text));
    if (word == "ON" || word == "OFF") {
        echo_ = word == "ON";
        return 0;
    }
    out.write(text + "\r\n");
    return 0;
}

int Interpreter::cd(const std::string& arguments, Output& out) {
    std::vector<std::string> names = words(trim(arguments));
    const std::string name = names.empty() ? "" : names[0];
    const bool drive_only = name.size() == 2 && name[1] == ':';
    if (name.size() >= 2 && name[1] == ':' && ascii_upper(name.substr(0, 1)) != "C") {
        message("Invalid drive specification");
        return 1;
    }
    if (name.empty() || drive_only) {
        out.write(dos_directory(working_directory()) + "\r\n");
        return 0;
    }
    bool found = false;
    const std::string path = resolve_dos_path(name, found);
    if (!found || !is_directory(path) || ::chdir(path.c_str()) != 0) {
        message("Invalid directory");
        return 1;
    }
    return 0;
}

int Interpreter::run_sh(const std::string& command, Streams& streams) {
    int pump[2] = {-1, -1};
    if (streams.output.device && pipe2(pump, O_CLOEXEC) != 0) {
        message("Insufficient memory");
        return 1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        if (pump[0] >= 0) {
            ::close(pump[0]);
            ::close(pump[1]);
        }
        message("Insufficient memory");
        return 1;
    }
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        if (streams.input != 0) dup2(streams.input, 0);
        if (pump[1] >= 0) {
            dup2(pump[1], 1);
        } else if (streams.output.fd != 1) {
            dup2(streams.output.fd, 1);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        (void)!::write(2, "Bad command or file name\r\n", 26);
        _exit(127);
    }
    if (pump[0] >= 0) {
        ::close(pump[1]);
        char buf[65536];
        ssize_t n;
        while ((n = ::read(pump[0], buf, sizeof buf)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            streams.output.write(std::string(buf, static_cast<size_t>(n)));
        }
        ::close(pump[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    interrupted = 0;  // a Ctrl-C while the command ran was the command's
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void Interpreter::prompt() {
    if (echo_) write_until_interrupted(1, dos_directory(working_directory()) + ">");
}

int Interpreter::run_interactive() {
    PromptReader reader(interrupted);
    std::string command;
    while (reader.read([this] { prompt(); }, command)) {
        if (trim(command).empty()) continue;
        run_line(command);
        if (exit_requested_) break;
        interrupted = 0;
        if (find_builtin(split_redirections(command).command).builtin != Builtin::Cls && echo_)
            write_until_interrupted(1, "\r\n");
    }
    return 0;
}

}  // namespace novex::shell
