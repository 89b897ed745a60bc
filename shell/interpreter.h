// The DOS-style command interpreter that stands in for COMMAND.COM: built-in TYPE, ECHO, CLS,
// CD, VER, EXIT, HELP and the file commands (shell/file_commands.h), DOS redirection to files and
// devices, and every other command line handed to /bin/sh. It writes to a terminal, so its own
// lines end in CR LF.
//
// Its messages are DOS's own wording ("File not found", "Invalid directory", "Access denied",
// the bad-drive message, "Required parameter missing", "Too many parameters - X", "File creation
// error", "Write fault error writing device PRN"). They go to standard error, so that they reach
// the screen even when the output is redirected.
#pragma once

#include <string>

#include "platform/process/folder_report.h"
#include "shell/command_line.h"
#include "shell/file_commands.h"

namespace novex::shell {

class Interpreter {
  public:
    // Takes the folder report's descriptor (platform/process/folder_report.h) out of the
    // environment ...
    Interpreter();
    // ... and reports the working folder there as the interpreter ends.
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Carries out one command line; its status is a built-in's 0 (or 1 on failure), else that of
    // /bin/sh.
    int run_line(const std::string& line);

    // Prompts like DOS ("C:\DIR>", not while ECHO is off) and carries out the lines read from
    // standard input until EXIT, in any case, or the end of the input.
    int run_interactive();

  private:
    struct Output;
    struct Streams;
    int run_builtin(Builtin builtin, const std::string& arguments, Output& out);
    int type(const std::string& arguments, Output& out);
    int echo(const std::string& arguments, Output& out);
    int cd(const std::string& arguments, Output& out);
    FileCommandIo file_command_io(Output& out);
    int run_sh(const std::string& command, Streams& streams);
    void prompt();

    FolderReporter folder_;
    bool echo_ = true;
    bool exit_requested_ = false;
};

}  // namespace novex::shell
