// The installation: the programs, manual pages, examples and completion put under a staging folder
// the way `make install DESTDIR=...` does, and the installed editor started up to its menu, with
// the installed interpreter answering the help command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/scratch_dir.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

namespace fs = std::filesystem;
using e2e::PtyOptions;
using e2e::PtySession;
using testing::ScratchDir;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(Installation, InstalledEditorFindsItsOwnInterpreter) {
    const std::string build = e2e::build_dir();
    ScratchDir stage;
    const std::string command = "DESTDIR='" + stage.path().string() + "' cmake --install '" +
                                build + "' --prefix /usr >/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    const fs::path usr = fs::path(stage.path()) / "usr";
    for (const char* f :
         {"bin/novex", "bin/novex-command", "bin/novex-log", "share/doc/novex/examples/help.txt",
          "share/doc/novex/examples/bye.now", "share/doc/novex/copyright"})
        EXPECT_TRUE(fs::exists(usr / f)) << f;
    // Every manual page of the sources, byte for byte.
    int pages = 0;
    for (const auto& page : fs::directory_iterator(fs::path(e2e::source_dir()) / "docs")) {
        if (page.path().extension() != ".1") continue;
        ++pages;
        EXPECT_EQ(read_file(usr / "share/man/man1" / page.path().filename()),
                  read_file(page.path()))
            << page.path().filename();
    }
    EXPECT_GE(pages, 2);
    const std::string log_help = "'" + (usr / "bin/novex-log").string() + "' --help >/dev/null";
    status = std::system(log_help.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log_help;
    // novex-log's completion where bash-completion finds it on the first Tab: loaded from the
    // staged share folder by bash-completion's own loader, it completes the commands.
    const fs::path completion = usr / "share/bash-completion/completions/novex-log";
    EXPECT_EQ(read_file(completion),
              read_file(fs::path(e2e::source_dir()) / "packaging/bash-completion/novex-log"));
    ScratchDir out;
    const std::string loaded =
        "XDG_DATA_DIRS='" + (usr / "share").string() + "' PATH='" + (usr / "bin").string() +
        "':$PATH bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion; "
        "__load_completion novex-log && complete -p novex-log; COMP_WORDS=(novex-log re); "
        "COMP_CWORD=1; COMP_LINE=\"novex-log re\"; COMP_POINT=12; _novex_log; "
        "echo \"${COMPREPLY[*]}\"' > '" +
        out.file("completed") + "' 2>&1";
    status = std::system(loaded.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << loaded;
    EXPECT_EQ(out.read("completed"), "complete -F _novex_log novex-log\nreport rescued recover\n");
    // The installed pages indexed as man-db indexes them: apropos finds novex-log by its task.
    const std::string man = (usr / "share/man").string();
    const std::string apropos = "mandb -q '" + man + "' && apropos -l -M '" + man +
                                "' radiogram > '" + out.file("apropos") + "'";
    status = std::system(apropos.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << apropos;
    EXPECT_EQ(out.read("apropos"),
              "novex-log (1)        - find, check, export, print and recover the traffic messages "
              "in the NOVEX log, and lay one out as a radiogram\n");

    // A working folder holding the installed example help file, and no COMSPEC: the editor must
    // find novex-command beside its installed self.
    ScratchDir work;
    const std::string help = read_file(usr / "share/doc/novex/examples/help.txt");
    ASSERT_FALSE(help.empty());
    work.write("help.txt", help);
    PtyOptions o;
    o.binary = (usr / "bin/novex").string();
    o.cwd = work.path();
    o.unset_env = {"COMSPEC"};
    PtySession s(o);
    ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20)) << "no menu";
    s.send("H\r");
    const std::string first_line = help.substr(0, help.find('\n'));
    EXPECT_TRUE(s.wait_for(1, 1, first_line, 15))
        << "the installed interpreter did not type help.txt";
    EXPECT_TRUE(s.wait_for(24, 1, "PRESS ENTER KEY TO CONTINUE: ", 15));
    s.send("\r");
    ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 15));
    s.send("X\r");
    EXPECT_EQ(s.wait_exit(15), 0);
}

}  // namespace
}  // namespace novex
