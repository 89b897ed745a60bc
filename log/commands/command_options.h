// What a command takes on its command line, declared as data, and the one parser that reads every
// command's arguments by it (and the program's own options before the command).
//
// An option is "--name", "--name=VALUE", "--name VALUE", or its one-letter form "-x" / "-x VALUE".
// "--" ends the options: every argument after it is a positional one, so `search -- --help`
// searches for "--help". An argument that starts with "-" and a figure ("-1", the last record) or
// is "-" alone is a positional argument too. A mistake throws LogError with status 2 and one
// message that names the argument at fault: an unknown option, an option without its value, a
// flag given a value, an argument too many (a second SEL, an option given twice, a second option
// of a group that excludes the others).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace novex {

struct OptionSpec {
    std::string_view name;        // the long form without its dashes: "output"
    char letter = 0;              // the one-letter form, or 0 for none
    std::string_view value = {};  // what the option takes as usage shows it ("FILE"); "" a flag
    std::string_view needs = {};  // for the message when the value is missing: "a file name"
    bool words = false;           // the bare words after it are more values (winlink --to A B C)
    bool repeats = false;         // may be given more than once
    bool required = false;        // shown without brackets; the command says what is missing
    uint8_t group = 0;            // the options of one group other than 0 exclude each other
};

// Many: at least one; Any: none or more.
enum class Positionals : uint8_t { None, One, Optional, Many, Any };

// The arguments of one command: its options, then its positional arguments (`name` as usage
// shows them, how many, and what to say when a required one is missing).
struct CommandSyntax {
    std::span<const OptionSpec> options;
    std::string_view positional = {};
    Positionals count = Positionals::None;
    std::string_view missing = {};
};

class ParsedArguments {
  public:
    // Whether --help came before any "--": the command's usage is asked for, nothing else.
    bool help = false;

    // Says whether the option was given (by its long name).
    bool has(std::string_view name) const;
    // Returns the option's value: the last given, or nullopt when it was not given.
    std::optional<std::string> value(std::string_view name) const;
    // Returns every value of a repeating option, in order.
    std::vector<std::string> values(std::string_view name) const;
    // Returns the positional arguments, in order.
    const std::vector<std::string>& positionals() const { return positionals_; }
    // Returns the first positional argument, or "" when there is none.
    std::string_view first() const {
        return positionals_.empty() ? std::string_view() : positionals_.front();
    }
    // Returns an option as the user gave it ("-o", "--output=x.pdf"), for messages.
    std::string given(std::string_view name) const;

  private:
    friend ParsedArguments parse_arguments(std::string_view, const CommandSyntax&,
                                           std::span<const std::string>, size_t*);
    struct Given {
        std::string_view name;
        std::string value;
        std::string as_given;
    };
    std::vector<Given> given_;
    std::vector<std::string> positionals_;
};

// Reads `args` by `syntax`. `command` starts every message ("form: -o needs a file name"); the
// program's own options have none. With `stop`, the first positional argument ends the reading
// and *stop is set to its index (args.size() when there is none): the rest is the command's.
ParsedArguments parse_arguments(std::string_view command, const CommandSyntax& syntax,
                                std::span<const std::string> args, size_t* stop = nullptr);

// Returns the usage of a command as --help shows it: its options, then its positional
// arguments, as in "show [--raw] SEL" or "list [--json | --csv | --csv-raw]".
std::string usage_of(std::string_view command, const CommandSyntax& syntax);

// Breaks `text` at blanks into lines of at most `width` columns. The first line starts at
// column `first`, the others are indented by `indent` blanks; every line ends with "\n".
std::string wrapped(std::string_view text, size_t first, size_t indent, size_t width = 80);

// Throws LogError for an argument the command does not take: "show: unexpected argument '#2'".
[[noreturn]] void unexpected_argument(std::string_view command, std::string_view argument);

}  // namespace novex
