// The reader against the record writer: forms that probe the layout, formatted one after
// another as the log holds them and read back field for field.
#include <gtest/gtest.h>

#include <cstring>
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

// Reads every line by every head layout, up to one, two and three readings, and requires the
// readings and their fields to be those of the reading through every column. At `counted_limit`
// the lines read one way and more than one way are counted.
void read_as_through_every_column(const std::vector<std::string>& lines, int counted_limit,
                                  size_t& one_way, size_t& more_ways) {
    std::vector<RecordLineLayout> layouts(record_head_layout().begin(), record_head_layout().end());
    layouts.push_back(record_tail_layout());
    for (const std::string& line : lines) {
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
                if (limit == counted_limit) (readings > 1 ? more_ways : one_way) += readings > 0;
            }
        }
    }
}

TEST(RecordReader, HeadLinesReadAtTheZoneEdgesAsThroughEveryColumn) {
    size_t unique = 0, ambiguous = 0;
    read_as_through_every_column(probing_head_lines(), 2, unique, ambiguous);
    // The lines probe both sides: read one way and more than one.
    EXPECT_GT(ambiguous, 100u);
    EXPECT_GT(unique, 10000u);
}

// Head lines that sit on the edges of the fast readings: labels and colons in fields, fields
// that fill their zone exactly, control codes (a tab, a CR, a code below 32) that stop the
// columns being byte offsets, code page 437, and lines on either side of 256 columns.
TEST(RecordReader, TrickyHeadLinesReadAsThroughEveryColumn) {
    const std::string zone_full = "YOUR CALL: ABC" + std::string(14, ' ');
    std::vector<std::string> lines = {
        "YOUR CALL: N1CALL            ORIGIN CALL: W1ORG          PRIORITY: P       "
        "            HANDLE: HXG",
        "YOUR CALL: A:B               ORIGIN CALL: W1ORG          PRIORITY: P       "
        "            HANDLE: HXG",
        "YOUR CALL: ORIGIN CALL: X    ORIGIN CALL: W1ORG          PRIORITY: P       "
        "            HANDLE: HXG",
        "YOUR CALL: X  ORIGIN CALL: Y  ORIGIN CALL: Z PRIORITY: P HANDLE: H",
        zone_full + " ORIGIN CALL: W1ORG          PRIORITY: P                   HANDLE: HXG",
        "YOUR CALL: AB ORIGIN CALL: W1ORG          PRIORITY: P                   HANDLE: HXG",
        "YOUR CALL: A\tB            ORIGIN CALL: W1ORG          PRIORITY: P       "
        "            HANDLE: HXG",
        "YOUR CALL: A\rB             ORIGIN CALL: W1ORG          PRIORITY: P       "
        "            HANDLE: HXG",
        "YOUR CALL: \x01             ORIGIN CALL: W1ORG          PRIORITY: P       "
        "            HANDLE: HXG",
        "YOUR CALL: \x82\xE1          ORIGIN CALL: \xFF           PRIORITY: P       "
        "            HANDLE: HXG",
        "YOUR CALL: " + std::string(228, 'W') +
            "     ORIGIN CALL: W1ORG          PRIORITY: "
            "P                   HANDLE: HXG",
        "YOUR CALL: " + std::string(242, 'W') + "   ORIGIN CALL: W1ORG PRIORITY: P HANDLE: H",
        "YOUR CALL: N1CALL            ORIGIN CALL: W1ORG          PRIORITY: P       "
        "            HANDLE: " +
            std::string(180, ':'),
        "DATE: JAN 2    UTC TIME: 10:01Z            MESSAGE NUMBER: 1",
        "DATE: JAN 2    UTC TIME: 1001Z             MESSAGE NUMBER: 1:2",
        "DATE: JAN 2    UTC TIME: 1001Z              MESSAGE NUMBER: 1",
        "DATE: JAN 2   UTC TIME: 1001Z             MESSAGE NUMBER: 1",
        "DATE:          UTC TIME:              MESSAGE NUMBER: ",
        "FROM: SENDER 1               FROM CALL: K1ABC",
        "FROM: A FROM CALL: B         FROM CALL: K1ABC",
        "FROM: A\x7F                  FROM CALL: K1ABC",
        "FROM: " + std::string(300, ' ') + " FROM CALL: K1ABC",
        "BREAK TEXT    SIGNATURE 1",
        "BREAK TEXT  SIGNATURE 1",
        "BREAK TEXT    \r",
        "BREAK TEXT    " + std::string(4000, 'S'),
        "TO: Address: City: ",
        "TO:",
        std::string(78, '='),
        std::string(79, '='),
        std::string(75, ' '),
        "ADDRESS HEADER ",
        "",
    };
    // And the head lines of a record whose fields hold labels where a zone starts: two readings.
    MessageForm twice_read = testing::worked_example_form();
    twice_read.your_call = "AB  ORIGIN CALL: X";
    twice_read.date = "JAN 2  UTC TIME: 1";
    twice_read.from = "SENDER 1    FROM CALL: Y";
    const std::string record = format_message_record(twice_read);
    for (size_t at = 0, end; (end = record.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(record.substr(at, end - at));
    size_t read = 0, twice = 0;
    read_as_through_every_column(lines, 3, read, twice);
    EXPECT_GT(read, 20u);
    EXPECT_GT(twice, 0u);
}

// The probing forms' log damaged once in one of the ways a fast reading could get wrong.
std::string damaged(std::string log, std::mt19937& random) {
    static const std::string pieces[] = {"\t",
                                         "\r",
                                         "\n",
                                         "\x01",
                                         "\x1F",
                                         "\x7F",
                                         "\xFF",
                                         ":",
                                         "=",
                                         " ",
                                         "\r\n",
                                         " ORIGIN CALL: ",
                                         " HANDLE: ",
                                         " FROM CALL: ",
                                         "END\r\n",
                                         std::string(14, ' '),
                                         std::string(78, '=') + "\r\n",
                                         std::string(300, 'W'),
                                         std::string(4100, 'W')};
    const size_t at = random() % log.size();
    switch (random() % 3) {
        case 0:
            log.insert(at, pieces[random() % std::size(pieces)]);
            break;
        case 1:
            log.erase(at, 1 + random() % 3);
            break;
        default:
            log.resize(at);
            break;
    }
    return log;
}

using RecordParse = size_t (*)(std::string_view, LogRecord&, ParseFailure&, SeparatorLines&);

// `parse` against the reading through every column: the same length, failure, separators,
// fields and text.
void expect_same_reading(RecordParse parse, std::string_view bytes, size_t& whole,
                         size_t& ambiguous) {
    LogRecord fast, full;
    ParseFailure fast_failure, full_failure;
    SeparatorLines fast_separators, full_separators;
    const size_t length = parse(bytes, fast, fast_failure, fast_separators);
    ASSERT_EQ(length, parse_record_by_columns(bytes, full, full_failure, full_separators));
    ASSERT_EQ(fast_separators.count, full_separators.count);
    for (size_t k = 0; k < std::min(fast_separators.count, fast_separators.offsets.size()); ++k)
        ASSERT_EQ(fast_separators.offsets[k], full_separators.offsets[k]);
    if (length == 0) {
        ASSERT_EQ(fast_failure.line, full_failure.line);
        ASSERT_STREQ(fast_failure.why, full_failure.why);
        ASSERT_EQ(fast_failure.cut_short, full_failure.cut_short);
        return;
    }
    ++whole;
    ambiguous += full.ambiguous_fields;
    ASSERT_EQ(fast.text_lines, full.text_lines);
    ASSERT_EQ(fast.ambiguous_fields, full.ambiguous_fields);
    for (size_t slot = 0; slot < record_field_count(); ++slot)
        ASSERT_EQ(fast.field(slot), full.field(slot)) << slot;
    for (size_t k = 0; k < 12; ++k) ASSERT_EQ(fast.text_line(k), full.text_line(k)) << k;
}

TEST(RecordReader, RecordsReadAsLineByLineThroughEveryColumn) {
    std::vector<MessageForm> written;
    for (const auto& [label, form] : probing_forms()) written.push_back(form);
    // A record whose header reads two ways.
    written.push_back(written[0]);
    written.back().your_call = "AB  ORIGIN CALL: X";
    // Records whose zone lines end on either side of 64 and 128 bytes, where the reader's
    // blocks of bytes end.
    for (size_t extra = 0; extra < 3; ++extra) {
        MessageForm f = written[0];
        const auto grown = [&](Text& field, size_t line, size_t size) {
            const std::string record = format_message_record(f);
            size_t start = 0;
            for (size_t k = 0; k < line; ++k) start = record.find("\r\n", start) + 2;
            field += std::string(size - (record.find("\r\n", start) - start), 'X');
        };
        grown(f.handling, 1, 127 + extra);
        grown(f.message_number, 2, 63 + extra);
        grown(f.from_call, 6, 63 + extra);
        written.push_back(f);
    }
    const std::string log = testing::log_of(written);
    std::mt19937 random(30);
    size_t whole = 0, ambiguous = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = log;
        for (int n = 1 + static_cast<int>(random() % 3); n > 0 && !bytes.empty(); --n)
            bytes = damaged(bytes, random);
        // Every place a record could start: the log's start and each line's; the narrow
        // reading too, whatever this processor has.
        for (size_t at = 0; at < bytes.size();) {
            for (RecordParse parse : {&parse_record, &parse_record_narrow}) {
                expect_same_reading(parse, std::string_view(bytes).substr(at), whole, ambiguous);
                if (HasFatalFailure()) return;
            }
            const size_t lf = bytes.find('\n', at);
            if (lf == std::string::npos) break;
            at = lf + 1;
        }
    }
    // Both sides probed: records read whole, some read more than one way, and the rest not.
    EXPECT_GT(whole, 1000u);
    EXPECT_GT(ambiguous, 100u);
}

}  // namespace
}  // namespace novex
