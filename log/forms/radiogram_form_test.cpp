// The form's fonts read straight from their files give the PDF that fontconfig's finding them by
// name gives, byte for byte (the creation date aside): with every file in the folder, with none
// of them, and with some.
#include "log/forms/radiogram_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/testing/scratch_dir.h"
#include "record/testing/worked_example.h"

namespace novex {
namespace {

namespace fs = std::filesystem;

// The PDF without its creation date, the one thing that differs between two runs.
std::string without_date(const std::string& pdf) {
    return std::regex_replace(pdf, std::regex(R"(/CreationDate \(D:[0-9Z+\-']*\))"), "");
}

TEST(RadiogramFormFonts, FromTheirFilesOrByNameTheSamePdf) {
    const fs::path dejavu = dejavu_font_folder;
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono-Bold.ttf"})
        if (!fs::exists(dejavu / file)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // Two pages, the ARL texts spelled out, the handling boxes: every face and size of the form.
    MessageForm form = testing::worked_example_form();
    for (size_t line = 0; line < 12; ++line)
        form.text_lines[line] =
            "ARL FIFTY G" + std::to_string(line) + " X Y Z W" + std::to_string(line);
    const LogRecord record(form, 12);
    StationSettings settings;
    settings.origin.value = "NEWINGTON CT";
    const FormHandling handling{"K1ABC CTN", "DEC 21", "1415Z",  "W1AW",
                                "DEC 22",    "0100Z",  "N0ORIG", "NEWINGTON CT"};

    const std::string from_files = radiogram_form_pdf(record, settings, handling);
    ASSERT_TRUE(from_files.starts_with("%PDF-"));
    testing::ScratchDir dir;
    fs::create_directories(dir / "some");
    fs::copy_file(dejavu / "DejaVuSans.ttf", dir / "some" / "DejaVuSans.ttf");
    for (const std::string& folder : {(dir / "none").string(), (dir / "some").string()}) {
        EXPECT_EQ(without_date(radiogram_form_pdf(record, settings, handling, folder)),
                  without_date(from_files))
            << folder;
    }
}

}  // namespace
}  // namespace novex
