// Draws the README's picture of the radiogram form: the worked example written into a log as the
// editor writes it (record/testing/message_writer.h), drawn by the real novex-log as its PDF form
// and rendered by poppler's pdftoppm: `form_picture NOVEX_LOG OUT.png`.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "log/commands/testing/log_fixtures.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: form_picture NOVEX_LOG OUT.png\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[2]);
    const std::string novex_log = std::filesystem::absolute(argv[1]).string();
    novex::testing::ScratchWorkDir dir;
    novex::testing::write_messages({novex::testing::worked_example_form()});
    // The page down to the RECEIVED and SENT boxes, at 72 dots an inch.
    const std::string commands = "XDG_CONFIG_HOME=\"$PWD/config\" '" + novex_log +
                                 "' --origin 'NEWINGTON CT' form 42 -o form.pdf >/dev/null && "
                                 "pdftoppm -png -r 72 -W 612 -H 590 -singlefile form.pdf form";
    if (std::system(commands.c_str()) != 0) {
        std::fprintf(stderr, "form_picture: novex-log form or pdftoppm failed\n");
        return 1;
    }
    std::filesystem::copy_file("form.png", out, std::filesystem::copy_options::overwrite_existing);
    return 0;
}
