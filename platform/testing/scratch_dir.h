// Test helpers for code that works on the real file system: a fresh temporary directory (the
// one scratch directory of every test, unit, end-to-end and benchmark), optionally the working
// directory while it lives, whole-file reads and writes, and small file systems mounted for the
// faults (a full disk, a read-only disk). Header-only; mounting needs root, and a test without
// it says so and skips.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace novex::testing {

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A new directory under /tmp (short, so that DOS paths through it stay short), removed with
// everything in it at the end.
class ScratchDir {
  public:
    ScratchDir() {
        char name[] = "/tmp/nvXXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~ScratchDir() {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The path of `name` inside, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        write_bytes(path_ / name, bytes);
    }
    // The whole file; empty when it does not exist.
    std::string read(const std::string& name) const { return read_bytes(path_ / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

    // Mounts a tmpfs of `bytes` at `name` inside; "" when mounting is not permitted, else the
    // reason it failed.
    std::string mount_tmpfs(const std::string& name, size_t bytes) {
        const std::filesystem::path at = path_ / name;
        std::filesystem::create_directories(at);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::strerror(errno);
        mounts_.push_back(at.string());
        return {};
    }
    // Makes a mount made by mount_tmpfs read-only.
    std::string remount_read_only(const std::string& name) {
        const std::filesystem::path at = path_ / name;
        if (::mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::strerror(errno);
        return {};
    }

  private:
    std::filesystem::path path_;
    std::vector<std::string> mounts_;
};

// A scratch directory that is the working directory while it lives.
class ScratchWorkDir : public ScratchDir {
  public:
    ScratchWorkDir() : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path());
    }
    ~ScratchWorkDir() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }

  private:
    std::filesystem::path old_;
};

}  // namespace novex::testing
