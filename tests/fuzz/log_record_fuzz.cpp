// The log reader on two kinds of input, chosen by the first byte.
//
// Even: a message form built from the bytes (fields split at LF, CR taken out, at most 255
// characters each), formatted as the log receives it and read back: one whole record, the
// same length, and (unless a header line reads two ways) the same fields, a zone-ended field's
// trailing blanks aside.
//
// Odd: arbitrary bytes as a log. The stretches tile the input exactly; every record reported
// is there: its bytes read alone give the same record, they start with a separator and end with
// CR LF, and they are the formatting of the fields read, blank runs (zone padding) aside.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log/reader/log_scanner.h"
#include "record/message_record.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace novex;

// Every field of the record, and those that end in a zone (their trailing blanks are padding).
FUZZ_UNTRACED std::vector<Text MessageForm::*> fields_of_record(bool zone_only) {
    std::vector<Text MessageForm::*> out;
    for_each_record_item([&](const RecordItem& item) {
        if (item.field && (!zone_only || item.end == PrintEnd::NextZone)) out.push_back(item.field);
    });
    return out;
}
const std::vector<Text MessageForm::*> all_fields = fields_of_record(false);
const std::vector<Text MessageForm::*> zone_fields = fields_of_record(true);

FUZZ_UNTRACED std::string collapse_blanks(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

FUZZ_UNTRACED std::vector<LogStretch> scan(const std::string& bytes,
                                           std::vector<std::string>& copies) {
    const int fd = ::memfd_create("log", 0);
    FUZZ_CHECK(fd >= 0, "memfd");
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
               "write");
    ::lseek(fd, 0, SEEK_SET);
    LogScanner scanner(fd);
    std::vector<LogStretch> out;
    LogStretch s;
    while (scanner.next(s)) {
        out.push_back(s);
        copies.emplace_back(s.bytes);
    }
    ::close(fd);
    return out;
}

FUZZ_UNTRACED void round_trip(const uint8_t* data, size_t size) {
    MessageForm form;
    std::vector<Text*> slots;
    for (Text MessageForm::*m : all_fields) slots.push_back(&(form.*m));
    for (Text& line : form.text_lines) slots.push_back(&line);
    size_t slot = 0;
    for (size_t i = 0; i < size && slot < slots.size(); ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            ++slot;
        } else if (c != '\r' && slots[slot]->size() < 255) {
            *slots[slot] += c;
        }
    }
    const std::string record = format_message_record(form);
    std::vector<std::string> bytes;
    const std::vector<LogStretch> got = scan(record, bytes);
    FUZZ_CHECK(got.size() == 1 && got[0].kind == LogStretch::Kind::Record,
               "one record: " + fuzz::shown(record));
    FUZZ_CHECK(got[0].length == record.size(), fuzz::shown(record));
    const LogRecord& r = got[0].record;
    FUZZ_CHECK(r.text_lines == record_text_line_count(form), fuzz::shown(record));
    if (r.ambiguous_fields) return;
    MessageForm expected = form;
    for (Text MessageForm::*m : zone_fields) {
        Text& t = expected.*m;
        while (!t.empty() && t.back() == ' ') t.pop_back();
    }
    for (Text MessageForm::*m : all_fields)
        FUZZ_CHECK(r.form().*m == expected.*m,
                   fuzz::shown(r.form().*m) + " for " + fuzz::shown(expected.*m));
    for (size_t k = 0; k < r.text_lines; ++k)
        FUZZ_CHECK(r.form().text_lines[k] == form.text_lines[k], fuzz::shown(form.text_lines[k]));
}

FUZZ_UNTRACED void arbitrary_log(const uint8_t* data, size_t size) {
    const std::string log(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> bytes;
    const std::vector<LogStretch> got = scan(log, bytes);
    uint64_t at = 0;
    for (size_t k = 0; k < got.size(); ++k) {
        const LogStretch& s = got[k];
        FUZZ_CHECK(s.offset == at && s.length > 0, "stretches tile the log");
        at += s.length;
        if (s.kind != LogStretch::Kind::Record) continue;
        const std::string& record = bytes[k];
        FUZZ_CHECK(record == log.substr(s.offset, s.length), "the record's bytes");
        FUZZ_CHECK(record.starts_with(separator_line()) && record.ends_with("\r\n"),
                   fuzz::shown(record));
        LogRecord alone;
        ParseFailure failure;
        SeparatorLines separators;
        FUZZ_CHECK(parse_record(record, alone, failure, separators) == record.size(),
                   fuzz::shown(record));
        FUZZ_CHECK(
            collapse_blanks(format_message_record(s.record.form())) == collapse_blanks(record),
            fuzz::shown(record));
    }
    FUZZ_CHECK(at == log.size(), "the stretches end where the log does");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        round_trip(data + 1, size - 1);
    } else {
        arbitrary_log(data + 1, size - 1);
    }
    return 0;
}
