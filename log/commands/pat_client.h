// pat (pat-winlink), the Winlink client, driven only through its own command line: found on
// the PATH, asked where its configuration is (`pat-winlink --help`) and for the call sign it
// holds (`pat-winlink env`), and handed a
// message with `pat-winlink compose`, which reads the body from standard input as mail(1) does
// and posts it to the outbox of the call it runs for. pat's mailbox is never written here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace novex {

// The program searched for on the PATH.
constexpr std::string_view pat_program = "pat-winlink";

// Returns the full path of pat-winlink, or nullopt when the PATH holds none.
std::optional<std::string> find_pat();

struct PatRun {
    int status = -1;  // the exit status; -1 when it did not end by itself
    std::string out, err;
};

// pat run with `args`, `input` on its standard input; its output collected. Throws LogError
// when it cannot be started.
PatRun run_pat(const std::string& pat, const std::vector<std::string>& args,
               std::string_view input);

// The file pat keeps its configuration in, as its own --help gives the default of --config.
// Asking makes no configuration (pat creates only its empty folders). Throws LogError when pat
// does not say.
std::string pat_config_path(const std::string& pat);

// The call sign pat's own configuration gives (PAT_MYCALL of `pat-winlink env`), nullopt when
// it has none. pat writes a configuration of its own where it finds none: ask only once
// pat_config_path() exists.
std::optional<std::string> pat_configured_call(const std::string& pat);

// One value of `pat-winlink env` (PAT_MAILBOX_PATH: the folder of pat's mailbox), nullopt when
// pat gives none or has no call sign configured.
std::optional<std::string> pat_environment(const std::string& pat, std::string_view name);

struct PatMessage {
    std::string mycall;
    std::vector<std::string> to, cc;
    std::string subject;  // UTF-8
    std::string body;     // UTF-8, lines ended by LF
};

// The message placed in mycall's outbox by pat's compose. Throws LogError with pat's own first
// line of complaint when pat refuses it.
void pat_compose(const std::string& pat, const PatMessage& message);

}  // namespace novex
