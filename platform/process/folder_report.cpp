#include "platform/process/folder_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/write_fully.h"

namespace novex {

namespace {

void close_if_open(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string working_directory() {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

FolderReportPipe::FolderReportPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    read_end_ = ends[0];
    write_end_ = ends[1];
    // The editor never waits on it: what the ended interpreter wrote is all there is.
    ::fcntl(read_end_, F_SETFL, ::fcntl(read_end_, F_GETFL) | O_NONBLOCK);
}

FolderReportPipe::~FolderReportPipe() {
    close_if_open(read_end_);
    close_if_open(write_end_);
}

std::string FolderReportPipe::environment_entry() const {
    return std::string(folder_report_variable) + "=" + std::to_string(write_end_);
}

void FolderReportPipe::close_child_end() {
    close_if_open(write_end_);
}

bool FolderReportPipe::follow() {
    if (read_end_ < 0) return false;
    // One path and its NUL; anything longer or unended is no report.
    std::string report;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(read_end_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        report.append(buf, static_cast<size_t>(n));
        if (report.size() > PATH_MAX) return false;
    }
    if (report.size() < 2 || report.back() != '\0' || report[0] != '/') return false;
    report.pop_back();
    if (report.find('\0') != std::string::npos) return false;
    struct stat st {};
    if (::stat(report.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::chdir(report.c_str()) == 0;
}

FolderReporter FolderReporter::from_environment() {
    FolderReporter r;
    const char* value = std::getenv(folder_report_variable);
    if (value == nullptr) return r;
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(value, &end, 10);
    const bool number = errno == 0 && end != value && *end == '\0' && fd > 2 && fd < INT_MAX;
    ::unsetenv(folder_report_variable);
    struct stat st {};
    if (!number || ::fstat(static_cast<int>(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return r;
    r.fd_ = static_cast<int>(fd);
    ::fcntl(r.fd_, F_SETFD, FD_CLOEXEC);
    // The end of the interpreter never waits on the editor.
    ::fcntl(r.fd_, F_SETFL, ::fcntl(r.fd_, F_GETFL) | O_NONBLOCK);
    return r;
}

void FolderReporter::report() {
    if (fd_ < 0) return;
    const std::string folder = working_directory();
    if (!folder.empty()) {
        // A report that cannot be written leaves the editor in its own folder; nothing more.
        (void)write_fully(fd_, folder + '\0');
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace novex
