// The working folder the project's interpreter ends in, carried back to the editor: on DOS the
// editor and the shell it started shared one current folder, so a CD in the DOS shell moved the
// editor too, and the log and the copies were then written there.
//
// The editor makes a pipe for each run of its own interpreter and hands the write end to it as
// an inherited descriptor named by NOVEX_FOLDER_FD. The interpreter takes the variable out of
// its environment and keeps the descriptor from the programs it starts; as it ends it writes
// its working folder there, ended by a NUL. The editor reads what is there once the interpreter
// has ended, without waiting for anything, and changes to that folder only when it is an
// absolute path of a folder that exists. Another interpreter named by COMSPEC is given nothing,
// and its CD stays its own.
#pragma once

#include <string>

namespace novex {

inline constexpr const char* folder_report_variable = "NOVEX_FOLDER_FD";

// The editor's end.
class FolderReportPipe {
  public:
    // Makes the pipe; without one the run goes on without a report.
    FolderReportPipe();
    ~FolderReportPipe();
    FolderReportPipe(const FolderReportPipe&) = delete;
    FolderReportPipe& operator=(const FolderReportPipe&) = delete;

    bool ready() const { return read_end_ >= 0; }
    // The descriptor the child keeps across exec, and the environment entry naming it.
    int child_end() const { return write_end_; }
    std::string environment_entry() const;
    // After the fork: the editor keeps only the read end.
    void close_child_end();
    // Once the child has ended: changes the editor's working folder to the one reported, when
    // there is one and it is a folder that exists. True when the folder was changed.
    bool follow();

  private:
    int read_end_ = -1;
    int write_end_ = -1;
};

// The interpreter's end: the descriptor NOVEX_FOLDER_FD names, taken out of the environment
// and kept from the programs the interpreter starts. Nothing when the variable is missing or
// names no pipe.
class FolderReporter {
  public:
    static FolderReporter from_environment();
    // Writes the working folder, once, as the interpreter ends.
    void report();

  private:
    int fd_ = -1;
};

}  // namespace novex
