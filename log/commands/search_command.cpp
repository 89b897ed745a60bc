// search: the records in which every word appears in some field (or in the one field named by
// --field), letter case ignored; listed as `list` lists them.
#include <string>
#include <utility>
#include <vector>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/list_line.h"
#include "log/reader/log_error.h"
#include "log/reader/log_walk.h"
#include "platform/caseless_word.h"
#include "platform/text_encoding.h"
#include "record/record_fields.h"

namespace novex {

namespace {

// A word to look for, its two rarest bytes (from rare to common in English text; other
// characters in the middle, the blank last) looked for together: most records that do not hold
// it are passed over a block of bytes at a time.
CaselessWord word_scan(const std::string& word) {
    static constexpr std::string_view by_rarity = "ZQJXKVBWPYGF0123456789MUCLDHRSNIOATE ";
    const auto rank = [](char c) {
        const size_t r = by_rarity.find(c);
        return r == std::string_view::npos ? by_rarity.size() / 2 : r;
    };
    size_t first = 0, second = 0;
    for (size_t k = 1; k < word.size(); ++k) {
        if (rank(word[k]) < rank(word[first])) first = k;
    }
    if (word.size() > 1) second = first == 0 ? 1 : 0;
    for (size_t k = 0; k < word.size(); ++k) {
        if (k != first && rank(word[k]) < rank(word[second])) second = k;
    }
    return CaselessWord(word, first, second);
}

bool field_holds(const LogRecord& record, const NamedField& field, const CaselessWord& word) {
    if (field.member) return word.in(record.field(field.member));
    for (size_t k = 0; k < message_text_lines(record); ++k) {
        if (word.in(record.text_line(k))) return true;
    }
    return false;
}

bool any_field_holds(const LogRecord& record, const CaselessWord& word) {
    // The named fields are the record's fields in record order: slot by slot.
    for (size_t slot = 0; slot < named_fields().size(); ++slot) {
        if (word.in(record.field(slot))) return true;
    }
    return field_holds(record, NamedField{"text", nullptr}, word);
}

}  // namespace

int search_command(CommandContext& context, Arguments args) {
    std::optional<NamedField> only;
    if (const std::optional<std::string> name = args.value("field")) {
        only = field_by_name(*name);
        if (!only) throw LogError("search: no field named '" + *name + "' (novex-log --help)");
    }
    std::vector<std::string> words = args.positionals();
    for (std::string& w : words) w = ascii_upper(w);

    std::vector<CaselessWord> scans;
    for (const std::string& w : words) scans.push_back(word_scan(w));
    FileDescriptor log = open_log_for_reading(context.log_path);
    const ListLayout layout = list_layout(context.out);
    write_list_heading(context.out, layout);
    // The records are searched and their lines written on the threads that read the log.
    const StretchRenderer renderer{
        context.out.charset(), [&](const LogStretch& s, Output& text) {
            if (s.kind != LogStretch::Kind::Record) return;
            // Most records hold none of the words: their bytes as a whole say so quickly.
            for (const CaselessWord& scan : scans) {
                if (!scan.in(s.bytes)) return;
            }
            for (const CaselessWord& w : scans) {
                if (only ? !field_holds(s.record, *only, w) : !any_field_holds(s.record, w)) return;
            }
            write_list_rest(text, s.record, layout);
        }};
    bool found = false;
    scan_log_rendered(std::move(log), context.log_path, &renderer,
                      [&](const LogStretch&, size_t position, std::string_view line) {
                          if (!position || line.empty()) return;
                          write_list_position(context.out, position);
                          context.out.raw(line);
                          found = true;
                      });
    return found ? 0 : status_not_found;
}

}  // namespace novex
