// The name rules as one table: what the operator typed against the full path or the error.
#include "console/dos_names.h"

#include <gtest/gtest.h>

#include "console/error_codes.h"
#include "console/testing/fakes.h"

namespace novex {
namespace {

struct NameCase {
    std::string typed;
    std::string expected;  // the full path, or the error's text
};

// C: stands in \WORK; no other drive exists.
std::string outcome(const std::string& typed) {
    testing::NoFileSystem files;
    const NormalisedName n = normalise_name(typed, files);
    if (n.error != ErrorCode::None) return error_text(n.error);
    EXPECT_FALSE(n.is_device) << typed;
    return n.full_path;
}

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

TEST(DosNames, TypedNamesAgainstFullPathsAndErrors) {
    // 2 + 13 * 9 = 119 characters of directories before the file name.
    const std::string deep = repeated("\\DDDDDDDD", 13);
    const NameCase cases[] = {
        {"", "Bad file name or number"},
        {"42", "C:\\WORK\\42"},
        {"novex.txt", "C:\\WORK\\NOVEX.TXT"},
        {"C:42", "C:\\WORK\\42"},
        {"c:\\log/sub\\x.y", "C:\\LOG\\SUB\\X.Y"},
        {"a:42", "Device unavailable"},
        {"A:\\42", "Device unavailable"},
        {"ABCDEFGHI", "C:\\WORK\\ABCDEFGH.I"},
        {"ABCDEFGHIJKLM", "C:\\WORK\\ABCDEFGH.IJK"},
        {"ABCDEFGHIJ.TXT", "Bad file name"},
        {"ABCDEFGH.TXT", "C:\\WORK\\ABCDEFGH.TXT"},
        {"1.2345", "C:\\WORK\\1.234"},
        {"42.", "C:\\WORK\\42"},
        {"longdirectory\\x", "C:\\WORK\\LONGDIRE.CTO\\X"},
        {"A B", "C:\\WORK\\A B"},
        {"\x82T\xE9", "C:\\WORK\\\x82T\xE9"},
        {"12+3", "Bad file name"},
        {"A;B", "Bad file name"},
        {"X*", "Bad file name"},
        {"WHAT?", "Bad file name"},
        {"A\"B", "Bad file name"},
        {"A,B", "Bad file name"},
        {"AB:C", "Bad file name"},
        {"A<B", "Bad file name"},
        {"A=B", "Bad file name"},
        {"A>B", "Bad file name"},
        {"A[B", "Bad file name"},
        {"A]B", "Bad file name"},
        {"A|B", "Bad file name"},
        {"A\tB", "Bad file name"},
        {std::string("A\0B", 3), "Bad file name"},
        {"A.B.C", "Bad file name"},
        {".TXT", "Bad file name"},
        {"...", "Bad file name"},
        {"..X", "Bad file name"},
        {"SUB\\\\X", "Bad file name"},
        {"SUB\\.\\X", "C:\\WORK\\SUB\\X"},
        {"SUB\\..\\X", "C:\\WORK\\X"},
        {"..\\X", "C:\\X"},
        {"..", "C:\\"},
        {"..\\..", "Bad file name"},
        {"\\..", "Bad file name"},
        {"SUB\\", "C:\\WORK\\SUB\\"},
        {"C:", "C:\\WORK\\"},
        {"LPT1", "C:\\WORK\\LPT1"},
        {"COM3:", "Bad file name"},
        {deep + "\\ABCDEFG.X", "C:" + deep + "\\ABCDEFG.X"},  // 129 characters
        {deep + "\\ABCDEFGH.X", "Bad file name"},             // 130
    };
    for (const NameCase& c : cases) EXPECT_EQ(outcome(c.typed), c.expected) << "typed: " << c.typed;
}

// The 129 characters count what was typed: a relative name as if the current directory were
// the root, a name with a drive or from the root in full. A working folder of any depth works.
TEST(DosNames, ThePathLimitCountsTheTypedNameNotTheWorkingFolder) {
    struct DeepDrive : testing::NoFileSystem {
        std::string cwd = repeated("\\DDDDDDDD", 22);  // 198 characters
        std::optional<std::string> current_directory(char drive) override {
            if (drive == 'C') return cwd;
            return std::nullopt;
        }
    } files;
    const std::string cwd = files.cwd;
    // "C:\" + 13 * 9 directories + "\ABCDEFG.X": 129 characters counted.
    const std::string typed_deep = repeated("DDDDDDDD\\", 13);
    const NameCase cases[] = {
        {"42", "C:" + cwd + "\\42"},
        {"SUB\\NOVEX.TXT", "C:" + cwd + "\\SUB\\NOVEX.TXT"},
        {typed_deep + "ABCDEFG.X", "C:" + cwd + "\\" + typed_deep + "ABCDEFG.X"},
        {typed_deep + "ABCDEFGH.X", "Bad file name"},
        {"..\\42", "C:" + cwd.substr(0, cwd.size() - 9) + "\\42"},
        {"C:42", "Bad file name"},        // with its drive, counted in full
        {cwd + "\\42", "Bad file name"},  // from the root, counted in full
        {"\\TMP\\42", "C:\\TMP\\42"},
    };
    for (const NameCase& c : cases) {
        const NormalisedName n = normalise_name(c.typed, files);
        EXPECT_EQ(n.error != ErrorCode::None ? error_text(n.error) : n.full_path, c.expected)
            << "typed: " << c.typed;
    }
}

TEST(DosNames, FourLettersAndAColonNameADeviceWithTheRestKept) {
    struct DeviceCase {
        std::string typed;
        DeviceName device;
        std::string rest;
    };
    const DeviceCase cases[] = {
        {"COM1:9600,N,8,1", DeviceName::Com1, "9600,N,8,1"},
        {"com2:", DeviceName::Com2, ""},
        {"lpt1:", DeviceName::Lpt1, ""},
        {"LPT3:X", DeviceName::Lpt3, "X"},
        {"Scrn:", DeviceName::Scrn, ""},
        {"CONS:", DeviceName::Cons, ""},
        {"KYBD:", DeviceName::Kybd, ""},
        {"PIPE:x", DeviceName::Pipe, "x"},
    };
    testing::NoFileSystem files;
    for (const DeviceCase& c : cases) {
        const NormalisedName n = normalise_name(c.typed, files);
        EXPECT_EQ(n.error, ErrorCode::None) << c.typed;
        EXPECT_TRUE(n.is_device) << c.typed;
        EXPECT_EQ(n.device, c.device) << c.typed;
        EXPECT_EQ(n.device_rest, c.rest) << c.typed;
    }
}

}  // namespace
}  // namespace novex
