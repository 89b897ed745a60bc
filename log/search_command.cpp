// search: the records in which every word appears in some field (or in the one field named by
// --field), letter case ignored; listed as `list` lists them.
#include <string>
#include <vector>

#include "log/commands.h"
#include "log/log_error.h"
#include "log/record_fields.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

// Whether `hay` holds `word` (already upper-cased), a to z matched in either case.
bool holds(std::string_view hay, std::string_view word) {
    if (word.empty()) return true;
    if (hay.size() < word.size()) return false;
    const char first = word[0];
    const size_t last = hay.size() - word.size();
    for (size_t i = 0; i <= last; ++i) {
        if (ascii_upper(hay[i]) != first) continue;
        size_t k = 1;
        while (k < word.size() && ascii_upper(hay[i + k]) == word[k]) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

bool field_holds(const LogRecord& record, const NamedField& field, std::string_view word) {
    if (field.member) return holds(record.form.*field.member, word);
    for (size_t k = 0; k < record.text_lines; ++k) {
        if (holds(record.form.text_lines[k], word)) return true;
    }
    return false;
}

bool any_field_holds(const LogRecord& record, std::string_view word) {
    for (const NamedField& field : named_fields()) {
        if (holds(record.form.*field.member, word)) return true;
    }
    return field_holds(record, NamedField{"text", nullptr}, word);
}

}  // namespace

int search_command(CommandContext& context, Arguments args) {
    std::optional<NamedField> only;
    std::vector<std::string> words;
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--field" && !only && k + 1 < args.size()) {
            only = field_by_name(args[++k]);
            if (!only)
                throw LogError("search: no field named '" + args[k] + "' (novex-log --help)");
        } else if (args[k] == "--") {
            words.insert(words.end(), args.begin() + static_cast<long>(k) + 1, args.end());
            break;
        } else if (args[k].starts_with("--")) {
            bad_argument("search", args[k]);
        } else {
            words.push_back(ascii_upper(args[k]));
        }
    }
    if (words.empty()) throw LogError("search: give at least one word (novex-log --help)");
    for (std::string& w : words) w = ascii_upper(w);

    write_list_heading(context.out);
    scan_log(context.log_path, [&](const LogStretch& s, size_t position) {
        if (!position) return;
        // Most records hold none of the words: their bytes as a whole say so quickly.
        for (const std::string& w : words) {
            if (!holds(s.bytes, w)) return;
        }
        for (const std::string& w : words) {
            if (only ? !field_holds(s.record, *only, w) : !any_field_holds(s.record, w)) return;
        }
        write_list_line(context.out, s.record, position);
    });
    return 0;
}

}  // namespace novex
