// The reader against the editor's own writer: forms that probe the layout written into the
// log through the channels, read back field for field.
#include <gtest/gtest.h>

#include "editor/message_record.h"
#include "log/testing/log_fixtures.h"

namespace novex {
namespace {

using testing::probing_forms;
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

}  // namespace
}  // namespace novex
