// The option parser and the usage it writes, both read from a command's syntax.
#include "log/commands/command_options.h"

#include "log/reader/log_error.h"

namespace novex {

namespace {

std::string prefix(std::string_view command) {
    return command.empty() ? std::string() : std::string(command) + ": ";
}

[[noreturn]] void refuse(std::string_view command, const std::string& why) {
    throw LogError(prefix(command) + why);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether an argument is read as an option: "-" alone and "-" with a figure ("-1") are not.
bool looks_like_option(std::string_view arg) {
    return arg.size() >= 2 && arg[0] == '-' && !is_digit(arg[1]);
}

const OptionSpec* find_long(const CommandSyntax& syntax, std::string_view name) {
    for (const OptionSpec& o : syntax.options) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

const OptionSpec* find_letter(const CommandSyntax& syntax, char letter) {
    for (const OptionSpec& o : syntax.options) {
        if (o.letter != 0 && o.letter == letter) return &o;
    }
    return nullptr;
}

// "-o|--output FILE" or "--raw", without brackets.
std::string option_usage(const OptionSpec& o) {
    std::string out;
    if (o.letter) out = std::string("-") + o.letter + "|";
    out += "--";
    out += o.name;
    if (!o.value.empty()) {
        out += ' ';
        out += o.value;
        if (o.words) out += "...";
    }
    return out;
}

}  // namespace

bool ParsedArguments::has(std::string_view name) const {
    for (const Given& g : given_) {
        if (g.name == name) return true;
    }
    return false;
}

std::optional<std::string> ParsedArguments::value(std::string_view name) const {
    std::optional<std::string> last;
    for (const Given& g : given_) {
        if (g.name == name) last = g.value;
    }
    return last;
}

std::vector<std::string> ParsedArguments::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const Given& g : given_) {
        if (g.name == name) out.push_back(g.value);
    }
    return out;
}

std::string ParsedArguments::given(std::string_view name) const {
    for (const Given& g : given_) {
        if (g.name == name) return g.as_given;
    }
    return {};
}

ParsedArguments parse_arguments(std::string_view command, const CommandSyntax& syntax,
                                std::span<const std::string> args, size_t* stop) {
    ParsedArguments parsed;
    size_t end = args.size();
    // --help wins over every mistake, as long as it is an option (before "--" and the command).
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--") break;
        if (stop && !looks_like_option(args[k])) {
            // The program's own options end at the command; a value is skipped, not taken for it.
            const OptionSpec* o = nullptr;
            if (k > 0 && args[k - 1].starts_with("--") &&
                args[k - 1].find('=') == std::string::npos)
                o = find_long(syntax, std::string_view(args[k - 1]).substr(2));
            if (!o || o->value.empty()) break;
            continue;
        }
        if (args[k] == "--help" || (args[k] == "-h" && find_letter(syntax, 'h'))) {
            parsed.help = true;
            return parsed;
        }
    }

    const OptionSpec* collecting = nullptr;  // an option whose value goes on in the bare words
    bool options_ended = false;
    uint8_t groups_seen[256] = {};
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (options_ended || !looks_like_option(arg)) {
            if (collecting && !options_ended) {
                parsed.given_.push_back({collecting->name, arg, arg});
                continue;
            }
            if (stop) {
                end = k;
                break;
            }
            const size_t most =
                syntax.count == Positionals::Many || syntax.count == Positionals::Any ? args.size()
                : syntax.count == Positionals::None                                   ? 0
                                                                                      : 1;
            if (parsed.positionals_.size() >= most) unexpected_argument(command, arg);
            parsed.positionals_.push_back(arg);
            continue;
        }
        collecting = nullptr;
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const OptionSpec* o = nullptr;
        std::optional<std::string> attached;
        std::string named;  // the option as the user wrote it, without a value
        if (arg.starts_with("--")) {
            const size_t equals = arg.find('=');
            named = arg.substr(0, equals);
            o = find_long(syntax, std::string_view(named).substr(2));
            if (equals != std::string::npos) attached = arg.substr(equals + 1);
        } else if (arg.size() == 2) {
            named = arg;
            o = find_letter(syntax, arg[1]);
        }
        if (!o) refuse(command, "unknown option '" + arg + "' (novex-log --help)");
        if (!o->repeats && parsed.has(o->name)) unexpected_argument(command, arg);
        if (o->group != 0) {
            if (groups_seen[o->group]) unexpected_argument(command, arg);
            groups_seen[o->group] = 1;
        }
        if (o->value.empty()) {
            if (attached) refuse(command, named + " takes no value ('" + arg + "')");
            parsed.given_.push_back({o->name, {}, arg});
            continue;
        }
        std::string value;
        if (attached) {
            value = *attached;
        } else if (k + 1 < args.size() && !args[k + 1].starts_with("--")) {
            value = args[++k];
        }
        if (value.empty()) refuse(command, named + " needs " + std::string(o->needs));
        parsed.given_.push_back({o->name, value, named});
        if (o->words) collecting = o;
    }
    if (stop) *stop = end;
    if (!stop && parsed.positionals_.empty() &&
        (syntax.count == Positionals::One || syntax.count == Positionals::Many))
        refuse(command, std::string(syntax.missing));
    return parsed;
}

std::string usage_of(std::string_view command, const CommandSyntax& syntax) {
    std::string out(command);
    const auto& options = syntax.options;
    for (size_t k = 0; k < options.size(); ++k) {
        const OptionSpec& o = options[k];
        if (o.group != 0) {
            // A group is shown once, at its first member, as one choice.
            if (k > 0 && options[k - 1].group == o.group) continue;
            out += " [";
            for (size_t g = k; g < options.size() && options[g].group == o.group; ++g)
                out += (g > k ? " | " : "") + option_usage(options[g]);
            out += ']';
        } else {
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on " [" + a temporary.
            out += o.required ? " " : " [";
            out += option_usage(o);
            if (!o.required) out += ']';
        }
    }
    const std::string name(syntax.positional);
    switch (syntax.count) {
        case Positionals::None:
            break;
        case Positionals::One:
            out += " " + name;
            break;
        case Positionals::Optional:
            out += " [" + name + "]";
            break;
        case Positionals::Many:
            out += " " + name + "...";
            break;
        case Positionals::Any:
            out += " [" + name + "...]";
            break;
    }
    return out;
}

std::string wrapped(std::string_view text, size_t first, size_t indent, size_t width) {
    // The pieces are the runs between blanks outside brackets, so "[--field NAME]" stays whole.
    std::vector<std::string_view> pieces;
    size_t start = 0, depth = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '[') ++depth;
        if (i < text.size() && text[i] == ']' && depth > 0) --depth;
        if (i == text.size() || (text[i] == ' ' && depth == 0)) {
            if (i > start) {
                const std::string_view piece = text.substr(start, i - start);
                // An option's value stays with it: "--to ADDRESS...".
                const bool value = piece[0] >= 'A' && piece[0] <= 'Z';
                if (value && !pieces.empty() && pieces.back().starts_with('-')) {
                    const char* from = pieces.back().data();
                    pieces.back() = std::string_view(from, piece.data() + piece.size() - from);
                } else {
                    pieces.push_back(piece);
                }
            }
            start = i + 1;
        }
    }
    std::string out;
    size_t column = first;
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0 && column + 1 + pieces[k].size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (k > 0) {
            out += ' ';
            ++column;
        }
        out += pieces[k];
        column += pieces[k].size();
    }
    return out + "\n";
}

void unexpected_argument(std::string_view command, std::string_view argument) {
    refuse(command, "unexpected argument '" + std::string(argument) + "' (novex-log --help)");
}

}  // namespace novex
