// The hand-off to flmsg: the radiogram file that novex-log flmsg writes, opened by the real
// flmsg 4.0.20 under Xvfb and every field read back from flmsg's own view of the opened form;
// the files of --all, and the refusals.
//
// flmsg is driven by its own command line, `flmsg --p FILE`: it opens the file as its form,
// writes its print view of that form (ICS/radiogram.html in its folder), hands that to the
// browser (here a stand-in that only notes it) and ends. No window needs a click, so nothing
// depends on where flmsg draws its widgets, and flmsg's own reading of every field is what
// the test compares.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <regex>
#include <thread>

#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/pat_station.h"
#include "log/commands/testing/run_novex_log.h"
#include "log/commands/testing/xvfb.h"
#include "record/message_record.h"

namespace novex {
namespace {

using testing::run_novex_log;
using testing::worked_example_form;
using testing::Xvfb;

bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A TCP port nobody listens on, for flmsg's forms server.
int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(s);
    return ntohs(a.sin_port);
}

// One run of flmsg --p on a copy of `file` in a folder of its own (flmsg saves the form it opens
// back to its file, so each run opens the bytes novex-log wrote): how it ended, what it said on
// standard error, the print view it wrote of the opened form and what the browser was handed.
struct FlmsgRun {
    int status = 0;
    std::string err, view, opened;
};

FlmsgRun run_flmsg(const std::string& display, const std::filesystem::path& file,
                   const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "bin");
    // A station's settings that flmsg keeps; without them it asks which interface to show.
    testing::write_bytes(folder / "FLMSG.prefs",
                         "; FLTK preferences file format 1.0\n; vendor: w1hkj.com\n"
                         "; application: FLMSG\n\n[.]\n\nversion:4.0.20\nUI_expert:1\n"
                         "UI_default:1\n");
    const std::filesystem::path opened = folder / "opened";
    const std::filesystem::path err = folder / "stderr";
    const std::filesystem::path form = folder / file.filename();
    std::filesystem::copy_file(file, form);
    for (const char* browser : {"xdg-open", "sensible-browser", "x-www-browser", "firefox"}) {
        testing::write_bytes(folder / "bin" / browser,
                             "#!/bin/sh\necho \"$@\" >> '" + opened.string() + "'\n");
        std::filesystem::permissions(folder / "bin" / browser, std::filesystem::perms::owner_all);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(devnull, 1);
        ::dup2(err_fd, 2);
        const std::string path = (folder / "bin").string() + ":" + std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("BROWSER", (folder / "bin" / "xdg-open").c_str(), 1);
        const std::string port = std::to_string(free_port());
        ::execlp("flmsg", "flmsg", "--flmsg-dir", folder.c_str(), "--server-port", port.c_str(),
                 "--p", form.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    FlmsgRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &run.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &run.status, 0);
            ADD_FAILURE() << "flmsg did not end within a minute";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // flmsg starts the browser in the background and does not wait for it: its line may come
    // after flmsg has ended.
    const auto noted = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!testing::read_bytes(opened).ends_with('\n') && std::chrono::steady_clock::now() < noted)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.err = testing::read_bytes(err);
    run.view = testing::read_bytes(folder / "ICS" / "radiogram.html");
    run.opened = testing::read_bytes(opened);
    return run;
}

// flmsg 4.0.20 starts its forms web server whatever it is asked to do: no option, preference
// or environment setting leaves it out, and --p keeps it. After writing the print view, its main
// thread frees the server while the server's own thread may still be polling it; that thread's
// FD_SET of a closed descriptor then makes glibc end the process, about one run in ten. Exactly
// that end, with the view written whole, is taken for the peer's fault and run again.
bool peers_known_abort(const FlmsgRun& run) {
    return WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT &&
           run.err.find("*** bit out of range 0 - FD_SETSIZE on fd_set ***") != std::string::npos &&
           run.view.ends_with("</HTML>\n");
}

// flmsg's print view of `file`, from a run in a folder of its own under `folder` that ended
// well; a run that ends in the peer's known abort is retried, at most three times.
std::string flmsg_view(const std::string& display, const std::filesystem::path& file,
                       const std::filesystem::path& folder) {
    constexpr int retries = 3;
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path run_folder = folder / ("run-" + std::to_string(attempt));
        const FlmsgRun run = run_flmsg(display, file, run_folder);
        if (attempt < retries && peers_known_abort(run)) {
            std::cout << "flmsg aborted at its exit in the race of its forms server ("
                      << run.err.substr(0, run.err.find('\n')) << "); retry " << attempt + 1
                      << " of " << retries << "\n";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
            << "status " << run.status << ", standard error: " << run.err;
        EXPECT_EQ(run.opened, (run_folder / "ICS" / "radiogram.html").string() + "\n");
        return run.view;
    }
}

// The fields as flmsg's view shows them.
struct Shown {
    std::vector<std::string> preamble;  // NUMBER to DATE
    std::string to, telephone, text, signature;
};

Shown shown_fields(const std::string& html) {
    Shown s;
    static const std::regex cell("<p class=\"?F4\"?>([^<]*)<br></p>");
    for (std::sregex_iterator it(html.begin(), html.end(), cell), end;
         it != end && s.preamble.size() < 8; ++it)
        s.preamble.push_back((*it)[1]);
    const auto after = [&](const std::string& mark, const std::regex& what) {
        const size_t at = html.find(mark);
        std::smatch m;
        if (at == std::string::npos ||
            !std::regex_search(html.begin() + static_cast<long>(at), html.end(), m, what))
            return std::string("(not shown)");
        return m[1].str();
    };
    static const std::regex pre("<pre><p class=F4>([^<]*)</p></pre>");
    static const std::regex paragraph("<p class=F4>([^<]*)</p>");
    static const std::regex signature("<p class=F4>Signature: ([^<]*)</p>");
    s.to = after(">TO<", pre);
    s.telephone = after(">PHONE NUMBER<", paragraph);
    s.text = after(">PHONE NUMBER<", pre);
    s.signature = after(">PHONE NUMBER<", signature);
    return s;
}

// The worked example, and one of precedence PRIORITY with an ARL numbered radiogram and no
// ORIGIN CALL (the station's own call stands in).
std::vector<MessageForm> hand_off_messages() {
    MessageForm arl = worked_example_form();
    arl.origin_call = "";
    arl.priority = "P";
    arl.handling = "HXC";
    arl.date = "DEC 21";
    arl.utc_time = "1415Z";
    arl.message_number = "101";
    arl.address_line_2 = "";
    arl.telephone = "860 594 0301";
    arl.text_lines = {};
    arl.text_lines[0] = "ARL FIFTY ONE SEE YOU AT THE NET";
    arl.text_lines[1] = "MEETING ON FRIDAY X BRING THE 146R52";
    arl.text_lines[2] = "RADIO 73";
    arl.text_lines[3] = "END";
    arl.signature = "DIANA W1YL/4";
    return {worked_example_form(), arl};
}

TEST(FlmsgHandOff, TheRealFlmsgOpensTheFileWithEveryField) {
    if (!on_path("flmsg") || !on_path("Xvfb"))
        GTEST_SKIP() << "flmsg and Xvfb are needed (make check installs them)";
    testing::ScratchWorkDir dir;
    testing::write_messages(hand_off_messages());
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "origin = NEWINGTON CT\nstation = W1AW\n");
    std::filesystem::create_directory("out");
    // The worked example was relayed from N0ORIG: its place of origin is given.
    const auto run = run_novex_log({"--origin", "NEWINGTON CT", "flmsg", "--all", "-d", "out"});
    EXPECT_EQ(run.out,
              "record #1 written for flmsg as out/42.m2s\n"
              "record #2 written for flmsg as out/101.m2s\n");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.status, 0);

    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    struct Expected {
        std::string file;
        Shown shown;
    };
    const Expected expected[] = {
        {"42.m2s",
         {{"42", "ROUTINE", "HXG", "N0ORIG", "6", "NEWINGTON CT", "1830Z", "MAR 5"},
          "PAT SAMPLE\n12 ELM STREET\nAPT 3\nSPRINGFIELD IL 12345",
          "(555)555-0100",
          "HAPPY BIRTHDAY FROM ALL OF\nUS\n",
          "SAMPLE CLUB"}},
        {"101.m2s",
         {{"101", "PRIORITY", "HXC", "W1AW", "ARL 17", "NEWINGTON CT", "1415Z", "DEC 21"},
          "PAT SAMPLE\n12 ELM STREET\nSPRINGFIELD IL 12345",
          "860 594 0301",
          "ARL FIFTY ONE SEE YOU\nAT THE NET MEETING ON\nFRIDAY X BRING THE 146R52\nRADIO 73\n",
          "DIANA W1YL/4"}},
    };
    for (const Expected& e : expected) {
        const std::string html =
            flmsg_view(x.display(), dir.path() / "out" / e.file, dir.path() / ("flmsg-" + e.file));
        const Shown s = shown_fields(html);
        EXPECT_EQ(s.preamble, e.shown.preamble) << e.file;
        EXPECT_EQ(s.to, e.shown.to) << e.file;
        EXPECT_EQ(s.telephone, e.shown.telephone) << e.file;
        EXPECT_EQ(s.text, e.shown.text) << e.file;
        EXPECT_EQ(s.signature, e.shown.signature) << e.file;
    }
}

TEST(FlmsgHandOff, TheFileIsFlmsgsRadiogramFormat) {
    testing::ScratchWorkDir dir;
    testing::write_messages(hand_off_messages());
    const auto run = run_novex_log({"--origin", "Newington CT", "flmsg", "101"});
    EXPECT_EQ(run.out,
              "<flmsg>4.0.20\n"
              "<radiogram>\n"
              ":nbr:3 101\n"
              ":prec:1 2\n"
              ":hx:3 HXC\n"
              ":d1:6 DEC 21\n"
              ":t1:5 1415Z\n"
              ":to:45 PAT SAMPLE\n12 ELM STREET\nSPRINGFIELD IL 12345\n"
              ":tel:12 860 594 0301\n"
              ":msg:79 ARL FIFTY ONE SEE YOU\nAT THE NET MEETING ON\nFRIDAY X BRING THE 146R52\n"
              "RADIO 73\n\n"
              ":sig:12 DIANA W1YL/4\n"
              ":ck:6 ARL 17\n"
              ":org:12 NEWINGTON CT\n"
              ":svc:1 F\n"
              ":std:1 F\n");
    EXPECT_EQ(run.err,
              "novex-log: no station of origin: the record's ORIGIN CALL is empty and no station "
              "is set in " +
                  (std::filesystem::current_path() / "config/novex/station").string() +
                  ": the preamble leaves it out\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run_novex_log({"--origin", "X", "flmsg", "42", "-o", "42.m2s"}).out,
              "record #1 written for flmsg as 42.m2s\n");
    EXPECT_TRUE(testing::read_bytes("42.m2s").starts_with(
        "<flmsg>4.0.20\n<radiogram>\n:nbr:2 42\n:prec:1 0\n"));
}

TEST(FlmsgHandOff, ARefusalIsOneLineAndWritesNothing) {
    testing::ScratchWorkDir dir;
    MessageForm urgent = worked_example_form();
    urgent.message_number = "43";
    urgent.priority = "URGENT";
    MessageForm tagged = worked_example_form();
    tagged.message_number = "44";
    tagged.signature = "SEE :sig: BELOW";
    MessageForm device = worked_example_form();
    device.message_number = "PRN";
    MessageForm path = worked_example_form();
    path.message_number = "..\\45";
    MessageForm empty;
    empty.message_number = "46";
    testing::write_messages({worked_example_form(), urgent, tagged, empty});
    testing::write_bytes("NOVEX.TXT", testing::read_bytes("NOVEX.TXT") +
                                          format_message_record(device) +
                                          format_message_record(path));
    std::filesystem::create_directory("out");
    struct Bad {
        std::vector<std::string> args;
        std::string err;
        int status = 2;
    };
    const Bad bad[] = {
        {{"flmsg", "99"}, "the log holds no message number 99", 1},
        {{"flmsg", "43"},
         "record #2: flmsg has no precedence 'URGENT' (ROUTINE, WELFARE, PRIORITY, EMERGENCY, "
         "or TEST and one of them)"},
        {{"flmsg", "44"},
         "record #3: its signature holds ':sig:', which flmsg would read as a field of its own"},
        {{"flmsg", "46"},
         "record #4 cannot go out as a radiogram: its addressee (TO) and text are empty"},
        {{"flmsg", "--all", "-d", "out"},
         "record #2: flmsg has no precedence 'URGENT' (ROUTINE, WELFARE, PRIORITY, EMERGENCY, "
         "or TEST and one of them)"},
        {{"flmsg", "42", "-o", "missing/42.m2s"},
         "cannot write missing/42.m2s: No such file or directory"},
        {{"flmsg", "--all"}, "flmsg: --all needs -d FOLDER"},
        {{"flmsg", "42", "-o"}, "flmsg: -o needs a file name"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args = {"--origin", "X"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        const auto run = run_novex_log(args, {"LANG=C.UTF-8", "XDG_CONFIG_HOME=/nonexistent"});
        EXPECT_EQ(run.err.substr(run.err.rfind("novex-log: ")), "novex-log: " + b.err + "\n")
            << b.args[1];
        EXPECT_EQ(run.status, b.status) << b.args[1];
        EXPECT_EQ(run.out, "") << b.args[1];
        EXPECT_TRUE(std::filesystem::is_empty("out")) << b.args[1];
        EXPECT_FALSE(std::filesystem::exists("missing")) << b.args[1];
    }
    // A missing folder is made, with the folders above it; one that cannot be made is named.
    testing::write_bytes("NOVEX.TXT", format_message_record(worked_example_form()));
    testing::write_bytes("plain", "");
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "station = N0ORIG\n");
    const auto unmade = run_novex_log({"--origin", "X", "flmsg", "--all", "-d", "plain/ICS"});
    EXPECT_EQ(unmade.err, "novex-log: flmsg: cannot make the folder plain/ICS: Not a directory\n");
    EXPECT_EQ(unmade.status, 2);
    const auto made =
        run_novex_log({"--origin", "X", "flmsg", "--all", "-d", "nbems/ICS/messages"});
    EXPECT_EQ(made.out, "record #1 written for flmsg as nbems/ICS/messages/42.m2s\n");
    EXPECT_EQ(made.status, 0);
    EXPECT_TRUE(testing::read_bytes("nbems/ICS/messages/42.m2s").starts_with("<flmsg>"));
    // The names of --all: a device and a path are no file of the folder.
    testing::write_bytes("NOVEX.TXT", format_message_record(device));
    EXPECT_EQ(run_novex_log({"--origin", "X", "flmsg", "--all", "-d", "out"}).err,
              "novex-log: record #1: its message number 'PRN' names a device, not a file\n");
    testing::write_bytes("NOVEX.TXT", format_message_record(path));
    EXPECT_EQ(run_novex_log({"--origin", "X", "flmsg", "--all", "-d", "out"}).err,
              "novex-log: record #1: its message number '..\\45' names a path, not a file of the "
              "folder\n");
    EXPECT_TRUE(std::filesystem::is_empty("out"));
}

// One message for each text, numbered from 201, relayed from W1AW.
std::vector<MessageForm> messages_of(const std::vector<std::string>& texts) {
    std::vector<MessageForm> forms;
    for (size_t k = 0; k < texts.size(); ++k) {
        MessageForm f = worked_example_form();
        f.origin_call = "W1AW";
        f.message_number = std::to_string(201 + k);
        f.text_lines = {};
        f.text_lines[0] = texts[k];
        f.text_lines[1] = "END";
        forms.push_back(f);
    }
    return forms;
}

// The groups five a line, as flmsg shows a text.
std::string five_a_line(const std::string& text) {
    std::string shown;
    size_t n = 0, at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        shown += text.substr(at, end - at) + (++n % 5 == 0 ? "\n" : " ");
        at = end + 1;
    }
    if (!shown.empty()) shown.back() = '\n';
    return shown;
}

TEST(FlmsgHandOff, TheRealFlmsgShowsEveryTextAsLoggedWithTheLogsCheck) {
    if (!on_path("flmsg") || !on_path("Xvfb"))
        GTEST_SKIP() << "flmsg and Xvfb are needed (make check installs them)";
    // Each case of the check's advice as logged, and the same text as the rules write it.
    struct Case {
        std::string text, check;
        std::string flmsg_check;  // flmsg's own, where it differs
    };
    const Case cases[] = {
        {"CU ON 146.52", "3", ""},
        {"CU ON 146R52", "3", ""},
        {"SEE WWW.ARRL.ORG", "2", ""},
        {"SEE WWW DOT ARRL DOT ORG", "6", ""},
        {"J.D. SMITH", "2", ""},
        {"MEET IN ST. LOUIS", "4", ""},
        {"COMING HOME.", "2", ""},
        {"HOME SOON; LOVE", "3", ""},
        {"DON'T WORRY", "2", ""},
        {"WHY NOT? X CALL HOME", "5", ""},
        {"ARL FORTY SIX X LOVE MOM", "ARL 6", ""},
        {"ARL FORTY-SIX", "2", "ARL 2"},
        {"ARL 46", "2", "ARL 2"},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) texts.push_back(c.text);
    testing::ScratchWorkDir dir;
    testing::write_messages(messages_of(texts));
    std::filesystem::create_directory("out");
    const auto run =
        run_novex_log({"--origin", "NEWINGTON CT", "flmsg", "--all", "--as-is", "-d", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const std::string file = std::to_string(201 + k) + ".m2s";
        const Shown s =
            shown_fields(flmsg_view(x.display(), dir.path() / "out" / file, dir.path() / file));
        EXPECT_EQ(s.text, five_a_line(c.text)) << c.text;
        ASSERT_EQ(s.preamble.size(), 8u) << c.text;
        EXPECT_EQ(s.preamble[4], c.flmsg_check.empty() ? c.check : c.flmsg_check) << c.text;
        EXPECT_EQ(
            run_novex_log({"check", std::to_string(201 + k)}).out.substr(0, c.check.size() + 1),
            c.check + "\n")
            << c.text;
    }
}

TEST(FlmsgHandOff, ATextFlmsgWouldChangeOrCheckQueriesIsRefusedUnlessAsIs) {
    testing::ScratchWorkDir dir;
    testing::write_messages(
        messages_of({"SEE WWW.ARRL.ORG", "CARL SENDS HIS BEST", "ARL 46", "SEE YOU SOON"}));
    struct Case {
        std::string sel, err;
    };
    const Case cases[] = {
        {"201",
         "record #1 not handed to flmsg as logged: check queries group 2, WWW.ARRL.ORG; --as-is "
         "hands it over as it is"},
        {"202",
         "record #2 not handed to flmsg as logged: flmsg would make the check ARL 4 for group 1 "
         "(CARL); --as-is hands it over as it is"},
        {"203",
         "record #3 not handed to flmsg as logged: check queries group 1, ARL 46; flmsg would "
         "make the check ARL 2 for group 1 (ARL); --as-is hands it over as it is"},
    };
    for (const Case& c : cases) {
        const auto refused = run_novex_log({"--origin", "X", "flmsg", c.sel});
        EXPECT_EQ(refused.err, "novex-log: " + c.err + "\n") << c.sel;
        EXPECT_EQ(refused.status, 2) << c.sel;
        EXPECT_EQ(refused.out, "") << c.sel;
        const auto as_is = run_novex_log({"--origin", "X", "flmsg", c.sel, "--as-is"});
        EXPECT_EQ(as_is.status, 0) << c.sel;
        EXPECT_TRUE(as_is.out.starts_with("<flmsg>")) << c.sel;
    }
    EXPECT_EQ(run_novex_log({"--origin", "X", "flmsg", "204"}).status, 0);
    // The whole log is refused before a file is written.
    std::filesystem::create_directory("out");
    EXPECT_EQ(run_novex_log({"--origin", "X", "flmsg", "--all", "-d", "out"}).status, 2);
    EXPECT_TRUE(std::filesystem::is_empty("out"));
}

TEST(FlmsgHandOff, ARelayedMessageGoesOnlyWithAKnownPlaceOfOrigin) {
    testing::ScratchWorkDir dir;
    MessageForm own = worked_example_form();
    own.origin_call = "";
    own.message_number = "43";
    testing::write_messages({worked_example_form(), own});
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "origin = DAYTON OH\nstation = N0CALL\n");
    const auto refused = run_novex_log({"flmsg", "42"});
    EXPECT_EQ(refused.err,
              "novex-log: record #1 (message 42) was relayed from N0ORIG and its place of origin "
              "is not known: give it with --origin\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    const auto form = run_novex_log({"form", "42", "-o", "42.pdf"});
    EXPECT_EQ(form.err, refused.err);
    EXPECT_EQ(form.status, 2);
    if (testing::pat_installed()) {
        testing::PatStation pat(dir.path() / "pat", "N0CALL");
        pat.set_station_settings("origin = DAYTON OH\nstation = N0CALL\n");
        const auto winlink = run_novex_log({"winlink", "42", "--to", "W1AW"}, pat.environment());
        EXPECT_EQ(winlink.err, refused.err);
        EXPECT_EQ(winlink.status, 2);
        EXPECT_TRUE(pat.messages("out").empty());
    }
    EXPECT_FALSE(std::filesystem::exists("42.pdf"));
    // --origin gives the relayed message its place; the station's own traffic keeps its origin.
    EXPECT_NE(run_novex_log({"--origin", "NEWINGTON CT", "flmsg", "42"})
                  .out.find(":sta:6 N0ORIG\n:org:12 NEWINGTON CT\n"),
              std::string::npos);
    EXPECT_NE(run_novex_log({"flmsg", "43"}).out.find(":sta:6 N0CALL\n:org:9 DAYTON OH\n"),
              std::string::npos);
    // The place the station recorded when it received the message goes before --origin.
    ASSERT_EQ(run_novex_log({"handled", "42", "--received-from", "N0ORIG", "--origin",
                             "Hartford CT", "--check", "6"})
                  .status,
              0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"flmsg", "42"}, {"--origin", "NEWINGTON CT", "flmsg", "42"}}) {
        const auto run = run_novex_log(args);
        EXPECT_NE(run.out.find(":sta:6 N0ORIG\n:org:11 HARTFORD CT\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(run_novex_log({"radiogram", "42"})
                    .out.starts_with("NR 42 R HXG N0ORIG 6 HARTFORD CT 1830Z MAR 5\n"));
}

TEST(FlmsgHandOff, OneNumberFromTwoStationsOfOriginLosesNoMessage) {
    testing::ScratchWorkDir dir;
    std::vector<MessageForm> forms = messages_of({"FIRST FROM W1AW", "FROM K1ABC", "AGAIN"});
    forms[1].origin_call = "K1ABC";
    forms[2].origin_call = "W1AW";
    for (MessageForm& f : forms) f.message_number = "101";
    MessageForm other = worked_example_form();
    forms.push_back(other);
    testing::write_messages(forms);
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "station = N0CALL\n");
    std::filesystem::create_directory("out");
    const auto run = run_novex_log({"--origin", "X", "flmsg", "--all", "-d", "out"});
    EXPECT_EQ(run.out,
              "record #1 written for flmsg as out/101-W1AW-1.m2s\n"
              "record #2 written for flmsg as out/101-K1ABC.m2s\n"
              "record #3 written for flmsg as out/101-W1AW-3.m2s\n"
              "record #4 written for flmsg as out/42.m2s\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(testing::read_bytes("out/101-K1ABC.m2s").find("FROM K1ABC"), std::string::npos);
    // A file that was there before the run is replaced only with --force.
    testing::write_bytes("out/42.m2s", "mine");
    const auto again = run_novex_log({"--origin", "X", "flmsg", "--all", "-d", "out"});
    EXPECT_EQ(again.err,
              "novex-log: flmsg: out/101-W1AW-1.m2s is there already; --force replaces it (no "
              "file written)\n");
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(testing::read_bytes("out/42.m2s"), "mine");
    EXPECT_EQ(run_novex_log({"--origin", "X", "flmsg", "--all", "-d", "out", "--force"}).status, 0);
    EXPECT_NE(testing::read_bytes("out/42.m2s"), "mine");
    // The number names no record alone; with its station it names the latest of them.
    const auto ambiguous = run_novex_log({"--origin", "X", "flmsg", "101"});
    EXPECT_EQ(ambiguous.err,
              "novex-log: message number 101 was used by more than one station of origin: #1 "
              "(W1AW), #2 (K1ABC), #3 (W1AW); give #N or 101/CALL\n");
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_NE(run_novex_log({"--origin", "X", "flmsg", "101/k1abc"}).out.find("FROM K1ABC"),
              std::string::npos);
    EXPECT_NE(run_novex_log({"--origin", "X", "flmsg", "101/W1AW"}).out.find("AGAIN"),
              std::string::npos);
    const auto none = run_novex_log({"--origin", "X", "flmsg", "101/N0CALL"});
    EXPECT_EQ(none.err, "novex-log: the log holds no message number 101 from N0CALL\n");
    EXPECT_EQ(none.status, 1);
    const auto bad = run_novex_log({"--origin", "X", "flmsg", "101/"});
    EXPECT_EQ(bad.err,
              "novex-log: bad record '101/': give #N, -N, a message number or NUMBER/CALL "
              "(101/W1AW)\n");
    EXPECT_EQ(bad.status, 2);
}

}  // namespace
}  // namespace novex
