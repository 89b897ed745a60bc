// The printer (PRN, LPT1 to LPT3): a job for the print spooler's default destination. The first
// byte written starts `lp -s` with a pipe as its standard input; the close ends the job and
// waits for lp. lp's own messages are kept off the screen; the last of them is kept for a
// caller that reports it. A channel through which nothing was written prints nothing.
//
// Failures: lp that cannot be started is "Device unavailable"; lp that ends early or with a
// failure status (no destination, no scheduler) is "Device fault".
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/machine.h"

namespace novex {

class PrintSpoolerFile : public File {
  public:
    PrintSpoolerFile() = default;
    ~PrintSpoolerFile() override;
    PrintSpoolerFile(const PrintSpoolerFile&) = delete;
    PrintSpoolerFile& operator=(const PrintSpoolerFile&) = delete;

    bool is_char_device() const override { return true; }
    ErrorCode set_raw() override { return ErrorCode::None; }
    ErrorCode size(uint64_t& out) override;
    ErrorCode read_at(uint64_t offset, size_t n, std::string& out) override;
    ErrorCode write(const std::string& bytes) override;
    ErrorCode seek(uint64_t) override { return ErrorCode::None; }
    ErrorCode truncate_to_zero() override { return ErrorCode::None; }
    ErrorCode close() override;
    // The last line lp wrote on its standard error (such as "lp: Error - No default
    // destination."), once the job is closed; empty when it said nothing.
    const std::string& spooler_message() const { return message_; }

  private:
    ErrorCode start();
    ErrorCode finish();
    void take_message();

    int pipe_ = -1;
    int errors_ = -1;  // lp's standard error: a memory file
    pid_t lp_ = -1;
    std::string message_;
};

}  // namespace novex
