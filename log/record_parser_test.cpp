// The reader against the editor's own writer: forms that probe the layout written into the
// log through the channels, read back field for field.
#include <gtest/gtest.h>

#include "editor/message_record.h"
#include "log/testing/log_fixtures.h"

namespace novex {
namespace {

using testing::Stretch;

// What the reader can give back: a field that ends in a zone loses its trailing blanks.
MessageForm as_read(MessageForm f) {
    for (Text* t : {&f.your_call, &f.origin_call, &f.priority, &f.date, &f.utc_time, &f.from}) {
        while (!t->empty() && t->back() == ' ') t->pop_back();
    }
    const size_t lines = record_text_line_count(f);
    for (size_t k = lines; k < f.text_lines.size(); ++k) f.text_lines[k].clear();
    return f;
}

std::vector<std::pair<std::string, MessageForm>> probing_forms() {
    using testing::worked_example_form;
    std::vector<std::pair<std::string, MessageForm>> forms;
    forms.emplace_back("worked example", worked_example_form());
    MessageForm empty;
    empty.message_number = "1";
    forms.emplace_back("empty fields", empty);
    MessageForm longest = worked_example_form();
    for (Text* t : {&longest.your_call, &longest.origin_call, &longest.priority, &longest.handling,
                    &longest.date, &longest.utc_time, &longest.to, &longest.address_line_1,
                    &longest.from, &longest.from_call, &longest.signature})
        *t = std::string(255, 'W');
    for (Text& line : longest.text_lines) line = std::string(255, 'T');
    forms.emplace_back("255 characters everywhere", longest);
    MessageForm labels = worked_example_form();
    labels.your_call = "A ORIGIN CALL: B";
    labels.origin_call = " PRIORITY:  HANDLE: ";
    labels.priority = "YOUR CALL: ";
    labels.handling = " HANDLE: X";
    labels.date = "DATE:  UTC TIME: 1";
    labels.utc_time = " MESSAGE NUMBER: 7";
    labels.from = "FROM:  FROM CALL: ";
    labels.from_call = " FROM CALL: ";
    labels.to = "Address: TO: ";
    labels.text_lines[0] = "BREAK TEXT    X";
    labels.text_lines[1] = "MESSAGE TXT";
    labels.text_lines[2] = "END ";
    labels.text_lines[3] = "";
    labels.text_lines[4] = "end";
    labels.text_lines[5] = "END";
    labels.signature = "BREAK TEXT    ";
    forms.emplace_back("fields holding labels", labels);
    MessageForm separators = worked_example_form();
    separators.telephone = std::string(78, '=');
    separators.text_lines[0] = std::string(78, '=');
    separators.text_lines[1] = std::string(80, '=');
    separators.signature = std::string(78, '=');
    forms.emplace_back("lines of =", separators);
    MessageForm codes = worked_example_form();
    codes.your_call = "\x01\x04\x0F\x7F";
    codes.origin_call = "\xDB\xB0\xB1\xB2\xFF";
    codes.from = "\x80\x9A\xE1 ";
    codes.date = "MAR 5  ";  // its own blanks: lost, as the manual says
    codes.text_lines[0] = "\x10\x11\x13\x16\x17\x18\x19 \x80";
    codes.signature = "\xC9\xCD\xBB";
    forms.emplace_back("code page 437 and control codes", codes);
    MessageForm twelve = worked_example_form();
    for (Text& line : twelve.text_lines) line = "LINE";
    twelve.text_lines[11] = "END";
    forms.emplace_back("END on line 12", twelve);
    MessageForm no_end = worked_example_form();
    for (Text& line : no_end.text_lines) line = "TWELVE LINES NO END";
    forms.emplace_back("twelve lines without END", no_end);
    return forms;
}

TEST(RecordReader, EveryFormWrittenByTheEditorReadsBackAsItsFields) {
    testing::ScratchWorkDir dir;
    const auto forms = probing_forms();
    std::vector<MessageForm> written;
    for (const auto& [label, form] : forms) written.push_back(form);
    testing::write_through_editor(written);

    const std::vector<Stretch> read = testing::stretches_of_file("NOVEX.TXT");
    ASSERT_EQ(read.size(), forms.size());
    uint64_t offset = 0;
    for (size_t k = 0; k < forms.size(); ++k) {
        const auto& [label, form] = forms[k];
        ASSERT_EQ(read[k].kind, LogStretch::Kind::Record) << label;
        EXPECT_EQ(read[k].offset, offset) << label;
        EXPECT_EQ(read[k].length, format_message_record(form).size()) << label;
        EXPECT_EQ(read[k].record.text_lines, record_text_line_count(form)) << label;
        const MessageForm expected = as_read(form);
        const MessageForm& got = read[k].record.form;
        for (const auto& member :
             {&MessageForm::your_call, &MessageForm::origin_call, &MessageForm::priority,
              &MessageForm::handling, &MessageForm::date, &MessageForm::utc_time,
              &MessageForm::message_number, &MessageForm::to, &MessageForm::address_line_1,
              &MessageForm::address_line_2, &MessageForm::city, &MessageForm::state,
              &MessageForm::zip_code, &MessageForm::telephone, &MessageForm::from,
              &MessageForm::from_call, &MessageForm::signature})
            EXPECT_EQ(got.*member, expected.*member) << label;
        EXPECT_EQ(got.text_lines, expected.text_lines) << label;
        offset += read[k].length;
    }
}

TEST(RecordReader, TheCheckCountsTheWordsBeforeTheEndLine) {
    struct Case {
        std::vector<Text> lines;
        size_t check, text_lines;
    };
    const Case cases[] = {
        {{"HAPPY BIRTHDAY FROM", "ALL OF US", "END"}, 6, 2},
        {{"  TWO   WORDS  ", "", "END"}, 2, 2},
        {{"END"}, 0, 0},
        {{"END OF", "END"}, 2, 1},
        {std::vector<Text>(12, "A B"), 24, 12},
    };
    for (const Case& c : cases) {
        LogRecord r;
        for (size_t k = 0; k < c.lines.size(); ++k) r.form.text_lines[k] = c.lines[k];
        r.text_lines = c.lines.size();
        EXPECT_EQ(message_check(r), c.check) << c.lines[0];
        EXPECT_EQ(message_text_lines(r), c.text_lines) << c.lines[0];
    }
}

}  // namespace
}  // namespace novex
