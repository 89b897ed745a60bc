// The reader against the record writer: forms that probe the layout, formatted one after
// another as the log holds them and read back field for field.
#include <gtest/gtest.h>

#include <random>

#include "record/message_record.h"
#include "record/testing/record_fixtures.h"

namespace novex {
namespace {

using testing::probing_forms;

// What the reader can give back: a field that ends in a zone loses its trailing blanks.
MessageForm as_read(MessageForm f) {
    for (Text* t : {&f.your_call, &f.origin_call, &f.priority, &f.date, &f.utc_time, &f.from}) {
        while (!t->empty() && t->back() == ' ') t->pop_back();
    }
    const size_t lines = record_text_line_count(f);
    for (size_t k = lines; k < f.text_lines.size(); ++k) f.text_lines[k].clear();
    return f;
}

TEST(RecordReader, EveryFormWrittenByTheWriterReadsBackAsItsFields) {
    const auto forms = probing_forms();
    std::vector<MessageForm> written;
    for (const auto& [label, form] : forms) written.push_back(form);

    const std::vector<testing::RecordRead> read =
        testing::records_read_back(testing::log_of(written));
    ASSERT_EQ(read.size(), forms.size());
    uint64_t offset = 0;
    for (size_t k = 0; k < forms.size(); ++k) {
        const auto& [label, form] = forms[k];
        EXPECT_EQ(read[k].offset, offset) << label;
        EXPECT_EQ(read[k].length, format_message_record(form).size()) << label;
        EXPECT_EQ(read[k].record.text_lines, record_text_line_count(form)) << label;
        const MessageForm expected = as_read(form);
        const MessageForm& got = read[k].record.form();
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

// Head lines of forms whose fields hold labels, blanks and separators, with blanks put in and
// taken out: lines that read one way, several ways and not at all.
std::vector<std::string> probing_head_lines() {
    static const char* const pieces[] = {" ORIGIN CALL: ",
                                         " PRIORITY: ",
                                         " HANDLE: ",
                                         "YOUR CALL: ",
                                         "DATE: ",
                                         " UTC TIME: ",
                                         " MESSAGE NUMBER: ",
                                         "FROM: ",
                                         " FROM CALL: ",
                                         "BREAK TEXT ",
                                         "TO: ",
                                         "END",
                                         "=",
                                         " ",
                                         "  ",
                                         "             ",
                                         "A",
                                         "N0CALL",
                                         "\x82\xE1",
                                         "\xFF"};
    std::mt19937 random(20);
    const auto piece = [&] {
        std::string s;
        for (int n = static_cast<int>(random() % 5); n > 0; --n) s += pieces[random() % 20];
        if (random() % 8 == 0) s += std::string(random() % 120, 'W');
        return s;
    };
    std::vector<std::string> lines;
    for (int k = 0; k < 3000; ++k) {
        MessageForm f = testing::worked_example_form();
        for (Text* t : {&f.your_call, &f.origin_call, &f.priority, &f.handling, &f.date,
                        &f.utc_time, &f.message_number, &f.from, &f.from_call, &f.signature}) {
            if (random() % 2) *t = piece();
        }
        const std::string record = format_message_record(f);
        for (size_t at = 0, end; (end = record.find("\r\n", at)) != std::string::npos;
             at = end + 2) {
            std::string line = record.substr(at, end - at);
            lines.push_back(line);
            if (line.empty()) continue;
            const size_t where = random() % line.size();
            if (random() % 2) {
                line.insert(where, std::string(1 + random() % 14, ' '));
            } else {
                line.erase(where, 1 + random() % 3);
            }
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(RecordReader, HeadLinesReadAtTheZoneEdgesAsThroughEveryColumn) {
    std::vector<RecordLineLayout> layouts(record_head_layout().begin(), record_head_layout().end());
    layouts.push_back(record_tail_layout());
    size_t ambiguous = 0, unique = 0;
    for (const std::string& line : probing_head_lines()) {
        for (RecordLineLayout layout : layouts) {
            for (int limit : {1, 2, 3}) {
                MessageForm fast, full;
                const int readings = count_readings(line, layout, &fast, limit);
                ASSERT_EQ(readings, count_readings_by_columns(line, layout, &full, limit)) << line;
                for (const RecordItem& item : layout) {
                    if (item.field) {
                        ASSERT_EQ(fast.*item.field, full.*item.field) << line;
                    }
                }
                if (limit == 2) (readings > 1 ? ambiguous : unique) += readings > 0;
            }
        }
    }
    // The lines probe both sides: read one way and more than one.
    EXPECT_GT(ambiguous, 100u);
    EXPECT_GT(unique, 10000u);
}

}  // namespace
}  // namespace novex
