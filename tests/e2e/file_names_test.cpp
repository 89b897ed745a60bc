// Names the program creates on Linux: a message number with a code page 437 letter becomes a name
// in the locale's encoding (UTF-8 here), and a name an older program created in raw code page 437
// bytes is still found under the same typed number.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
}  // namespace novex
