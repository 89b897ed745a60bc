// search: the records in which every word appears in some field (or in the one field named by
// --field), letter case ignored; listed as `list` lists them.
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/list_line.h"
#include "log/reader/log_error.h"
#include "log/reader/log_walk.h"
#include "platform/text_encoding.h"
#include "record/record_fields.h"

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

// A word looked for in whole records, letter case ignored: memchr finds each place of its
// rarest character (in both cases), and only there is the rest compared, so most of a record
// that does not hold the word is passed over at memchr's speed.
class RecordScan {
  public:
    // `word` is upper-cased.
    explicit RecordScan(std::string word) : word_(std::move(word)) {
        // From rare to common in English text; other characters in the middle, the blank last.
        static constexpr std::string_view by_rarity = "ZQJXKVBWPYGF0123456789MUCLDHRSNIOATE ";
        size_t best = by_rarity.size() / 2;
        for (size_t k = 0; k < word_.size(); ++k) {
            const size_t rank = by_rarity.find(word_[k]);
            const size_t r = rank == std::string_view::npos ? by_rarity.size() / 2 : rank;
            if (k == 0 || r < best) best = r, at_ = k;
        }
        if (at_ < word_.size()) {
            const char c = word_[at_];
            cases_[0] = c;
            cases_[1] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    bool in(std::string_view hay) const {
        const size_t n = word_.size();
        if (n == 0) return true;
        if (hay.size() < n) return false;
        // The rarest character can stand only where the whole word fits around it.
        const char* const from = hay.data() + at_;
        const size_t room = hay.size() - n + 1;
        for (int k = 0; k < (cases_[0] == cases_[1] ? 1 : 2); ++k) {
            const char* p = from;
            const char* const end = from + room;
            while (p < end) {
                p = static_cast<const char*>(
                    std::memchr(p, cases_[k], static_cast<size_t>(end - p)));
                if (!p) break;
                if (same(p - at_)) return true;
                ++p;
            }
        }
        return false;
    }

  private:
    bool same(const char* start) const {
        for (size_t k = 0; k < word_.size(); ++k) {
            if (ascii_upper(start[k]) != word_[k]) return false;
        }
        return true;
    }
    std::string word_;
    size_t at_ = 0;
    std::array<char, 2> cases_{};
};

bool field_holds(const LogRecord& record, const NamedField& field, std::string_view word) {
    if (field.member) return holds(record.field(field.member), word);
    for (size_t k = 0; k < message_text_lines(record); ++k) {
        if (holds(record.text_line(k), word)) return true;
    }
    return false;
}

bool any_field_holds(const LogRecord& record, std::string_view word) {
    // The named fields are the record's fields in record order: slot by slot.
    for (size_t slot = 0; slot < named_fields().size(); ++slot) {
        if (holds(record.field(slot), word)) return true;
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

    std::vector<RecordScan> scans;
    for (const std::string& w : words) scans.emplace_back(w);
    FileDescriptor log = open_log_for_reading(context.log_path);
    const ListLayout layout = list_layout(context.out);
    write_list_heading(context.out, layout);
    // The records are searched and their lines written on the threads that read the log.
    const StretchRenderer renderer{
        context.out.charset(), [&](const LogStretch& s, Output& text) {
            if (s.kind != LogStretch::Kind::Record) return;
            // Most records hold none of the words: their bytes as a
            // whole say so quickly.
            for (const RecordScan& scan : scans) {
                if (!scan.in(s.bytes)) return;
            }
            for (const std::string& w : words) {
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
