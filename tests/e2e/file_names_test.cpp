// Names the program creates on Linux: a message number with a code page 437 letter becomes a name
// in the locale's encoding (UTF-8 here), and a name an older program created in raw code page 437
// bytes is still found under the same typed number. A number, which has no other spelling, is
// looked up in a folder crowded with copies without reading the folder, and each file written is
// synced once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/testing/scratch_dir.h"
#include "tests/e2e/reliability_rig.h"

namespace novex {
namespace {

using namespace e2e::reliability;
using e2e::PtyOptions;
using e2e::PtySession;
using testing::ScratchDir;

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct NameCase {
    const char* label;
    std::string existing;  // a copy already there under this Linux name, or none
    std::string written;   // the Linux name that receives the copy
};

TEST(FileNames, ACodePageLetterIsCreatedInTheLocalesEncodingAndFoundEitherWay) {
    const NameCase cases[] = {
        {"new", "",
         "\xc3\xa9"
         "42"},  // é42 in UTF-8
        {"older, raw",
         "\x82"
         "42",
         "\x82"
         "42"},  // é42 in code page 437
        {"older, UTF-8",
         "\xc3\xa9"
         "42",
         "\xc3\xa9"
         "42"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        if (!c.existing.empty()) dir.write(c.existing, "OLD COPY\r\n");
        PtyOptions o;
        o.cwd = dir.path();
        o.unset_env = {"COMSPEC"};
        PtySession s(o);
        Message m;
        m.header[6] =
            "\xc3\xa9"
            "42";  // typed as the terminal sends it
        ASSERT_TRUE(type_until(s, m, Stage::Writing));
        EXPECT_EQ(files_written_then_exit(s), 0);
        // The record holds the number in the code page, as every field.
        EXPECT_EQ(dir.read(c.written), record("\x82"
                                              "42",
                                              false));
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"NOVEX.TXT", c.written}));
    }
}

// The paths each call of `calls` (strace -y) was made on, and how often.
std::map<std::string, int> traced_paths(const std::string& trace, const std::string& calls) {
    std::map<std::string, int> paths;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t call = line.find(calls + "(");
        const size_t open = line.find('<', call), close = line.find('>', open);
        if (call == std::string::npos || open == std::string::npos || close == std::string::npos)
            continue;
        ++paths[line.substr(open + 1, close - open - 1)];
    }
    return paths;
}

TEST(FileNames, ANumberInACrowdedFolderIsFoundWithoutReadingTheFolderAndEachFileSyncedOnce) {
    ScratchDir dir, traces;
    // A station's folder under the names DOS gave it: the samples, the log, a great many copies.
    for (int k = 0; k < 3000; ++k) dir.write("M" + std::to_string(k), "");
    for (const std::string sample : {"help.txt", "bye.now"})
        dir.write(upper(sample), testing::read_bytes(e2e::source_dir() + "/samples/" + sample));
    dir.write("NOVEX.TXT", record("7", true));
    const std::string trace = traces.file("trace");
    PtyOptions o;
    o.cwd = dir.path();
    o.unset_env = {"COMSPEC"};
    o.binary = "/usr/bin/strace";
    o.args = {
        "-f", "-y", "-e", "trace=getdents64,fsync,fdatasync", "-o", trace, e2e::novex_binary()};
    {
        PtySession s(o);
        ASSERT_TRUE(type_until(s, Message{}, Stage::Writing));
        EXPECT_EQ(files_written_then_exit(s), 0);
    }
    EXPECT_EQ(dir.read("42"), record("42", false));
    EXPECT_EQ(dir.read("NOVEX.TXT"), record("7", true) + record("42", true));
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(traced_paths(trace, "getdents64"), (std::map<std::string, int>{}));
    // The log and the copy, and the folder that holds the copy's new name.
    EXPECT_EQ(
        traced_paths(trace, "fsync"),
        (std::map<std::string, int>{{folder, 1}, {folder + "/42", 1}, {folder + "/NOVEX.TXT", 1}}));
}

}  // namespace
}  // namespace novex
