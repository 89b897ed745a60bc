#include "shell/command_line.h"

#include <cstring>

#include "platform/text_encoding.h"

namespace novex::shell {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool ends_name(char c) {
    return is_blank(c) || c == '<' || c == '>' || c == '|';
}

// The built-ins by name; `help` is HELP's line, on the first name of each command only.
struct Name {
    const char* word;
    Builtin builtin;
    const char* help;
};

constexpr Name builtins[] = {
    {"CD", Builtin::Cd, "Shows or changes the current directory (also CHDIR)"},
    {"CHDIR", Builtin::Cd, nullptr},
    {"CLS", Builtin::Cls, "Clears the screen"},
    {"COPY", Builtin::Copy, "Copies files, also to a device: COPY source [destination]"},
    {"DEL", Builtin::Del, "Deletes files (also ERASE): DEL name"},
    {"ERASE", Builtin::Del, nullptr},
    {"DIR", Builtin::Dir, "Lists the files of a directory: DIR [name] [/W]"},
    {"ECHO", Builtin::Echo, "Shows a line, or switches the prompt ON or OFF"},
    {"EXIT", Builtin::Exit, "Leaves the DOS shell"},
    {"HELP", Builtin::Help, "Shows this list"},
    {"MD", Builtin::Md, "Makes a directory (also MKDIR)"},
    {"MKDIR", Builtin::Md, nullptr},
    {"RD", Builtin::Rd, "Removes an empty directory (also RMDIR)"},
    {"RMDIR", Builtin::Rd, nullptr},
    {"REN", Builtin::Ren, "Renames files (also RENAME): REN name newname"},
    {"RENAME", Builtin::Ren, nullptr},
    {"TYPE", Builtin::Type, "Shows a text file"},
    {"VER", Builtin::Ver, "Shows the version"},
};

bool has_pipe(const std::string& command) {
    char quote = 0;
    for (char c : command) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '|') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string builtin_help() {
    std::string out;
    for (const Name& n : builtins) {
        if (!n.help) continue;
        std::string word = n.word;
        word.resize(9, ' ');
        out += word + n.help + "\r\n";
    }
    return out + "Any other command line is carried out by /bin/sh.\r\n";
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) out.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) out.push_back(word);
    return out;
}

std::string last_component(const std::string& name) {
    std::string base = name;
    while (!base.empty() && base.back() == ':') base.pop_back();  // "PRN:" is PRN
    const size_t cut = base.find_last_of("\\/:");
    return cut == std::string::npos ? base : base.substr(cut + 1);
}

std::string trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

CommandLine split_redirections(const std::string& line) {
    CommandLine out;
    char quote = 0;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
            out.command += c;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out.command += c;
            ++i;
            continue;
        }
        const bool sh_own = c == '>' && ((i > 0 && line[i - 1] >= '0' && line[i - 1] <= '9') ||
                                         (i + 1 < line.size() && line[i + 1] == '&'));
        if ((c != '<' && c != '>') || sh_own) {
            out.command += c;
            ++i;
            continue;
        }
        Redirection r{Redirection::Kind::Input, {}};
        if (c == '>') {
            const bool append = i + 1 < line.size() && line[i + 1] == '>';
            r.kind = append ? Redirection::Kind::Append : Redirection::Kind::Output;
            i += append ? 2 : 1;
        } else {
            ++i;
        }
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i < line.size() && line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            const size_t end = close == std::string::npos ? line.size() : close;
            r.target = line.substr(i + 1, end - i - 1);
            i = close == std::string::npos ? line.size() : close + 1;
        } else {
            while (i < line.size() && !ends_name(line[i])) r.target += line[i++];
        }
        out.redirections.push_back(r);
    }
    return out;
}

Invocation find_builtin(const std::string& command) {
    Invocation none;
    const std::string text = trim(command);
    if (has_pipe(text)) return none;
    size_t end = 0;
    std::string word;
    while (end < text.size() &&
           ((text[end] >= 'A' && text[end] <= 'Z') || (text[end] >= 'a' && text[end] <= 'z'))) {
        word += ascii_upper(text[end]);
        ++end;
    }
    if (end < text.size() && std::strchr(" \t.,;=/\\+[]\"", text[end]) == nullptr) return none;
    for (const Name& n : builtins) {
        if (word == n.word) return Invocation{n.builtin, text.substr(end)};
    }
    return none;
}

}  // namespace novex::shell
