// DOS names on the Linux file system: case-insensitive lookup, created names, the working
// directory as C:'s current directory, the device names, FIFOs.
#include "platform/files/dos_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/files/file_lock.h"
#include "platform/testing/scratch_dir.h"

namespace novex {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

std::string dos_current(DosFileSystem& files) {
    return "C:" + *files.current_directory('C');
}

TEST(DosFileSystem, EachComponentIsFoundWhateverItsCaseAndNewFilesAreUpperCase) {
    struct LookupCase {
        std::vector<std::string> existing;  // files holding "X"; a trailing "/" makes a folder
        std::string dos_name;               // below the current directory
        std::string written;                // the file that receives "Y"
    };
    const LookupCase cases[] = {
        {{"novex.txt"}, "NOVEX.TXT", "novex.txt"},
        {{"novex.txt", "NOVEX.TXT"}, "NOVEX.TXT", "NOVEX.TXT"},
        {{"novex.txt", "Novex.Txt"}, "NOVEX.TXT", "Novex.Txt"},
        // Every spelling reaches the file the upper-case name reaches.
        {{"novex.txt", "NOVEX.TXT"}, "novex.txt", "NOVEX.TXT"},
        {{"novex.txt", "Novex.Txt"}, "novex.txt", "Novex.Txt"},
        {{"SUB/", "sub/", "SUB/F", "sub/F"}, "sub\\f", "SUB/F"},
        {{}, "NOVEX.TXT", "NOVEX.TXT"},
        {{"sub/", "sub/File"}, "SUB\\FILE", "sub/File"},
        {{"sub/"}, "SUB/NEW", "sub/NEW"},
        {{"Sub/", "Sub/deeper/", "Sub/deeper/x"}, "SUB\\DEEPER\\X", "Sub/deeper/x"},
    };
    for (const LookupCase& c : cases) {
        testing::ScratchWorkDir dir;
        for (const std::string& e : c.existing) {
            if (e.back() == '/') {
                fs::create_directory(dir / e);
            } else {
                write_bytes(dir / e, "X");
            }
        }
        DosFileSystem files;
        std::unique_ptr<File> file;
        ASSERT_EQ(files.open(dos_current(files) + "\\" + c.dos_name, OpenMode::Append, file),
                  ErrorCode::None)
            << c.dos_name;
        uint64_t size = 0;
        ASSERT_EQ(file->size(size), ErrorCode::None);
        ASSERT_EQ(file->seek(size), ErrorCode::None);
        ASSERT_EQ(file->write("Y"), ErrorCode::None);
        ASSERT_EQ(file->close(), ErrorCode::None);
        const bool existed = std::count(c.existing.begin(), c.existing.end(), c.written) > 0;
        EXPECT_EQ(read_bytes(dir / c.written), existed ? "XY" : "Y") << c.dos_name;
        for (const std::string& e : c.existing) {
            if (e != c.written && e.back() != '/') {
                EXPECT_EQ(read_bytes(dir / e), "X") << e;
            }
        }
    }
}

TEST(DosFileSystem, TheWorkingDirectoryIsTakenAsItIsNotASiblingDifferingInCase) {
    testing::ScratchWorkDir dir;
    fs::create_directory(dir / "ab");
    fs::create_directory(dir / "AB");
    fs::current_path(dir / "ab");
    DosFileSystem files;

    std::string expected = "\\" + dir.path().relative_path().string() + "\\AB";
    for (char& c : expected) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    EXPECT_EQ(files.current_directory('C'), expected);
    EXPECT_EQ(files.current_directory('D'), std::nullopt);

    std::unique_ptr<File> file;
    ASSERT_EQ(files.open("C:" + expected + "\\F", OpenMode::Output, file), ErrorCode::None);
    EXPECT_EQ(file->close(), ErrorCode::None);
    EXPECT_TRUE(fs::exists(dir / "ab" / "F"));
    EXPECT_FALSE(fs::exists(dir / "AB" / "F"));
}

TEST(DosFileSystem, ResolvesDosAndRelativeNamesForOtherPrograms) {
    testing::ScratchWorkDir dir;
    fs::create_directory(dir / "sub");
    write_bytes(dir / "sub" / "File.txt", "");
    const std::string here = dir.path().string();
    struct ResolveCase {
        std::string name;
        std::string path;
        bool found;
    };
    const ResolveCase cases[] = {
        {"sub\\file.txt", here + "/sub/File.txt", true},
        {"SUB/FILE.TXT", here + "/sub/File.txt", true},
        {"sub\\new.txt", here + "/sub/NEW.TXT", false},
        {"missing\\x.txt", here + "/MISSING/X.TXT", false},
        {"c:" + here + "\\SUB\\file.TXT", here + "/sub/File.txt", true},
        {"\\", "/", true},
        {"sub\\", here + "/sub/", true},
        {"D:\\X", "", false},
    };
    for (const ResolveCase& c : cases) {
        bool found = !c.found;
        EXPECT_EQ(resolve_dos_path(c.name, found), c.path) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(DosFileSystem, DeviceNamesWithAnyExtensionInAnyDirectory) {
    const std::map<std::string, std::optional<ReservedDevice>> names = {
        {"PRN", ReservedDevice::Printer},
        {"prn.txt", ReservedDevice::Printer},
        {"LPT3.DOC", ReservedDevice::Printer},
        {"NUL", ReservedDevice::Null},
        {"Con", ReservedDevice::Console},
        {"AUX", ReservedDevice::Serial1},
        {"COM1", ReservedDevice::Serial1},
        {"COM4.X", ReservedDevice::Serial4},
        {"COM5", std::nullopt},
        {"PRNX", std::nullopt},
        {"LPT", std::nullopt},
        {"NUL1", std::nullopt},
    };
    for (const auto& [name, device] : names) EXPECT_EQ(reserved_device_of(name), device) << name;

    testing::ScratchWorkDir dir;
    DosFileSystem files;
    std::unique_ptr<File> file;
    ASSERT_EQ(files.open(dos_current(files) + "\\NOWHERE\\NUL.TXT", OpenMode::Append, file),
              ErrorCode::None);
    EXPECT_TRUE(file->is_char_device());
    EXPECT_EQ(file->write("GONE"), ErrorCode::None);
    EXPECT_EQ(file->close(), ErrorCode::None);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(DosFileSystem, AFifoIsADeviceThatNeedsAReader) {
    testing::ScratchWorkDir dir;
    ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0600), 0);
    DosFileSystem files;
    const std::string name = dos_current(files) + "\\PIPE";
    std::unique_ptr<File> file;
    EXPECT_EQ(files.open(name, OpenMode::Output, file), ErrorCode::DeviceUnavailable);

    const int reader = ::open((dir / "PIPE").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(files.open(name, OpenMode::Append, file), ErrorCode::None);
    EXPECT_TRUE(file->is_char_device());
    EXPECT_EQ(file->write("LINE\r\n"), ErrorCode::None);
    EXPECT_EQ(file->close(), ErrorCode::None);
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 6);
    EXPECT_STREQ(got, "LINE\r\n");
    ::close(reader);
}

TEST(DosFileSystem, ALinkWithoutItsTargetCreatesTheTarget) {
    testing::ScratchWorkDir dir;
    fs::create_directory(dir / "logs");
    fs::create_symlink(dir / "logs/station.log", dir / "NOVEX.TXT");
    DosFileSystem files;
    std::unique_ptr<File> file;
    ASSERT_EQ(files.open(dos_current(files) + "\\NOVEX.TXT", OpenMode::Append, file),
              ErrorCode::None);
    EXPECT_EQ(file->write("REC\r\n"), ErrorCode::None);
    EXPECT_EQ(file->close(), ErrorCode::None);
    EXPECT_EQ(read_bytes(dir / "logs/station.log"), "REC\r\n");
    EXPECT_TRUE(fs::is_symlink(dir / "NOVEX.TXT"));
}

TEST(DosFileSystem, ABlockDeviceIsRefusedAsAFile) {
    struct stat st {};
    if (::stat("/dev/loop0", &st) != 0 || !S_ISBLK(st.st_mode)) GTEST_SKIP() << "no /dev/loop0";
    testing::ScratchWorkDir dir;
    fs::create_symlink("/dev/loop0", dir / "42");
    DosFileSystem files;
    std::unique_ptr<File> file;
    for (OpenMode mode : {OpenMode::Output, OpenMode::Append})
        EXPECT_EQ(files.open(dos_current(files) + "\\42", mode, file),
                  ErrorCode::PathFileAccessError);
}

// The file stays locked from the open to the close: another writer finds it so, and a second
// open in this process is answered at once (the channels refuse it as already open).
TEST(DosFileSystem, ADiskFileIsLockedFromItsOpenToItsClose) {
    testing::ScratchWorkDir dir;
    DosFileSystem files;
    std::unique_ptr<File> file, again;
    const std::string name = dos_current(files) + "\\NOVEX.TXT";
    ASSERT_EQ(files.open(name, OpenMode::Append, file), ErrorCode::None);
    const int other = ::open((dir / "NOVEX.TXT").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_TRUE(locked_by_another(other));
    EXPECT_EQ(files.open(name, OpenMode::Append, again), ErrorCode::None);
    ASSERT_EQ(again->close(), ErrorCode::None);
    EXPECT_TRUE(locked_by_another(other)) << "the second open's close let the lock go";
    ASSERT_EQ(file->close(), ErrorCode::None);
    EXPECT_FALSE(locked_by_another(other));
    ::close(other);
}

}  // namespace
}  // namespace novex
