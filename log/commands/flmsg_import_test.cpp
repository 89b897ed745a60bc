// The round trip through the real flmsg 4.0.20: a radiogram file that `novex-log flmsg` wrote
// is opened by flmsg under Xvfb and saved again there (its Save key, Ctrl-S, sent by xdotool),
// then imported into a fresh log: the record's bytes are the original record's, YOUR CALL
// aside. The original has no sender (flmsg's radiogram has no field for FROM and FROM CALL) and
// its text lines are as flmsg lays them out, five groups a line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/pat_station.h"
#include "log/commands/testing/run_novex_log.h"
#include "log/commands/testing/xvfb.h"
#include "log/reader/handling_record.h"
#include "record/message_record.h"

namespace novex {
namespace {

using testing::run_novex_log;

bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A shell line run with DISPLAY set; its output, without the line end.
std::string x_command(const std::string& display, const std::string& line) {
    std::string out;
    FILE* p = ::popen(("DISPLAY=" + display + " " + line + " 2>/dev/null").c_str(), "r");
    char chunk[512];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

time_t modified(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// flmsg opens `file` in a folder of its own, and its Save key saves it where it is. True when
// flmsg wrote the file.
bool saved_by_flmsg(const std::string& display, const std::filesystem::path& file,
                    const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // The station's settings flmsg keeps; without them it asks which interface to show.
    testing::write_bytes(folder / "FLMSG.prefs",
                         "; FLTK preferences file format 1.0\n; vendor: w1hkj.com\n"
                         "; application: FLMSG\n\n[.]\n\nversion:4.0.20\nUI_expert:1\n"
                         "UI_default:1\n");
    const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ::utimensat(AT_FDCWD, file.c_str(), long_ago, 0);
    const std::string port = std::to_string(testing::free_loopback_port());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int log = ::open((folder / "flmsg.out").c_str(), O_WRONLY | O_CREAT, 0600);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("HOME", folder.c_str(), 1);
        ::execlp("flmsg", "flmsg", "--flmsg-dir", folder.c_str(), "--server-port", port.c_str(),
                 file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Its main window, and the settings window it opens beside it while no call is set.
    const std::string main_window =
        x_command(display, "timeout 30 xdotool search --sync --name 'FLMSG: 4.0.20' | head -1");
    bool saved = false;
    if (!main_window.empty()) {
        const std::string settings =
            x_command(display, "xdotool search --name 'flmsg config' | head -1");
        if (!settings.empty()) x_command(display, "xdotool windowunmap " + settings);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!saved && std::chrono::steady_clock::now() < deadline) {
            x_command(display,
                      "xdotool windowfocus --sync " + main_window + " key --clearmodifiers ctrl+s");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            saved = modified(file) > 946684800;
        }
        x_command(display,
                  "xdotool windowfocus --sync " + main_window + " key --clearmodifiers ctrl+x");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return saved;
}

TEST(FlmsgRoundTrip, AFileSavedByFlmsgImportsAsTheOriginalRecord) {
    if (!on_path("flmsg") || !on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "flmsg, Xvfb or xdotool is not installed";
    testing::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    testing::ScratchWorkDir dir;
    MessageForm original = testing::worked_example_form();
    original.from = original.from_call = "";
    original.text_lines = {};
    original.text_lines[0] = "HAPPY BIRTHDAY FROM ALL OF";
    original.text_lines[1] = "US";
    original.text_lines[2] = "END";
    testing::write_messages({original});
    std::filesystem::create_directories("config/novex");
    // The worked example's call is the station's: its message is the station's own traffic.
    testing::write_bytes("config/novex/station", "origin = NEWINGTON CT\nstation = N0ORIG\n");
    ASSERT_EQ(run_novex_log({"flmsg", "42", "-o", "42.m2s"}).status, 0);
    const std::filesystem::path file = dir / "42.m2s";
    ASSERT_TRUE(saved_by_flmsg(x.display(), file, dir / "flmsg"))
        << "flmsg did not save the file; it said: "
        << testing::read_bytes(dir / "flmsg" / "flmsg.out");

    // A fresh log at another station.
    std::filesystem::create_directories(dir / "other" / "config" / "novex");
    std::filesystem::current_path(dir / "other");
    testing::write_bytes("config/novex/station", "station = N0BBB\n");
    const auto run = run_novex_log({"import", file.string()});
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.status, 0);
    MessageForm expected = original;
    expected.your_call = "N0BBB";
    EXPECT_EQ(testing::read_bytes("NOVEX.TXT"), format_message_record(expected));
    const HandlingFile h = parse_handling_file(testing::read_bytes("NOVEX.HND"));
    ASSERT_EQ(h.entries.size(), 1u);
    EXPECT_EQ(h.entries[0].origin, "NEWINGTON CT");
    EXPECT_EQ(h.entries[0].check, "6");
    EXPECT_EQ(h.entries[0].by, "FLMSG");
}

}  // namespace
}  // namespace novex
