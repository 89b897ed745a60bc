// import: received radiograms into the log without typing them again: flmsg's radiogram files
// (.m2s), the radiogram's text layout, and with --winlink the messages in pat's inbox. Each
// message becomes one record written as the editor writes it, under the log's lock, with its
// copy beside the log; what the record has no field for (the place of origin, the check as
// received, whom it came from) becomes its RECEIVED entry of the handling record.
//
// Every message is read and checked before anything is written, so a message that does not fit
// the record stops the whole run with nothing written. Each message is imported once: its
// entry names where it came from (the file's digest, or the Winlink message's id), and one
// found there is left out unless --again. A run killed after a record got into the log but
// before its entry did is finished by the next one, which finds the record's bytes in the log
// with no entry and writes only the entry.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/log_append.h"
#include "log/commands/pat_client.h"
#include "log/forms/radiogram.h"
#include "log/forms/received_message.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "log/reader/log_walk.h"
#include "platform/text_encoding.h"
#include "record/arrl_check.h"
#include "record/message_record.h"

namespace novex {

namespace {

constexpr std::string_view command = "import";
// A received message is small; a file far larger is no radiogram.
constexpr size_t file_limit = 1 << 20;

[[noreturn]] void refuse(const std::string& why) {
    throw LogError(std::string(command) + ": " + why);
}

struct Options {
    bool again = false, dry_run = false, winlink = false;
    std::optional<std::string> mailbox, received_from, net;
    std::vector<std::string> files;
};

Options parse_options(Arguments args) {
    Options o;
    o.again = args.has("again");
    o.dry_run = args.has("dry-run");
    o.winlink = args.has("winlink");
    o.mailbox = args.value("mailbox");
    o.received_from = args.value("received-from");
    o.net = args.value("net");
    o.files = args.positionals();
    if (o.winlink && !o.files.empty())
        refuse("give files or --winlink, not both ('" + o.files.front() + "')");
    if (!o.winlink && o.files.empty())
        refuse("name the files to import, or --winlink for pat's inbox");
    if (o.mailbox && !o.winlink) refuse("--mailbox goes with --winlink");
    if (o.winlink && (o.received_from || o.net))
        refuse("--received-from and --net go with files: a Winlink message names its sender");
    return o;
}

// One message to import: where it came from, and what it holds.
struct Incoming {
    std::string name;    // for the operator: the file, or the message in pat's inbox
    std::string source;  // for the handling record: what makes it the same message again
    ReceivedMessage message;
    std::string record;  // the record's bytes as the log receives them
};

std::string value_of(std::string_view option, const std::string& given) {
    std::string why;
    const std::optional<std::string> cp437 = to_cp437(given, why);
    if (!cp437) refuse(std::string(option) + " '" + given + "' " + why);
    const std::string value = radiogram_field(*cp437);
    if (std::optional<std::string> fault = handling_value_fault(value))
        refuse(std::string(option) + " '" + given + "' " + *fault);
    return value;
}

// ISO-8859-1, as Winlink carries plain text, to UTF-8.
std::string utf8_of_latin1(std::string_view latin1) {
    std::string out;
    for (char c : latin1) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

// One of pat's message files (B2F): its header lines up to an empty line, then the body of
// the length its Body header gives. Throws LogError for a file that is not one.
struct WinlinkMessage {
    std::string mid, from, date, body;
};
WinlinkMessage read_b2f(std::string_view bytes) {
    WinlinkMessage m;
    size_t body_length = 0;
    bool has_body = false;
    for (;;) {
        const size_t end = bytes.find("\r\n");
        if (end == std::string_view::npos)
            throw LogError("it is not a Winlink message (no header)");
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 2);
        if (line.empty()) break;
        const size_t colon = line.find(": ");
        if (colon == std::string_view::npos) continue;
        const std::string name = ascii_upper(std::string(line.substr(0, colon)));
        const std::string_view value = line.substr(colon + 2);
        if (name == "MID") m.mid = value;
        if (name == "FROM") m.from = value;
        if (name == "DATE") m.date = value;
        if (name == "BODY") {
            has_body = true;
            for (char c : value) {
                if (c < '0' || c > '9' || body_length > file_limit)
                    throw LogError("it is not a Winlink message (a bad Body length)");
                body_length = body_length * 10 + static_cast<size_t>(c - '0');
            }
        }
    }
    if (m.mid.empty() || !has_body) throw LogError("it is not a Winlink message (no Mid or Body)");
    if (bytes.size() < body_length) throw LogError("it is cut short (its body ends early)");
    m.body = bytes.substr(0, body_length);
    return m;
}

// pat's date ("2026/12/21 14:15") as an entry holds it.
std::optional<std::string> winlink_time(std::string date) {
    std::replace(date.begin(), date.end(), '/', '-');
    return handling_time_of(date);
}

std::optional<std::string> read_input(const std::string& path) {
    std::optional<std::string> bytes = read_small_file(path, file_limit);
    if (bytes && bytes->size() > file_limit) return std::nullopt;
    return bytes;
}

// The files named on the command line, each read and parsed.
std::vector<Incoming> read_files(const Options& o) {
    std::vector<Incoming> in;
    for (const std::string& path : o.files) {
        const std::optional<std::string> bytes = read_input(path);
        if (!bytes) refuse(path + ": cannot be read (a missing file, or more than a radiogram)");
        Incoming i;
        i.name = path;
        try {
            const bool m2s = bytes->starts_with("<flmsg>");
            i.message = m2s ? parse_flmsg_file(*bytes) : parse_radiogram_text(*bytes);
            i.source = std::string(m2s ? "FLMSG " : "TEXT ") + record_digest(*bytes);
        } catch (const LogError& e) {
            refuse(path + ": " + e.what());
        }
        if (o.received_from)
            i.message.received_from = value_of("--received-from", *o.received_from);
        if (o.net) i.message.received_by = value_of("--net", *o.net);
        if (i.message.received_by.empty())
            i.message.received_by = i.source.starts_with("FLMSG") ? "FLMSG" : "";
        in.push_back(std::move(i));
    }
    return in;
}

// The messages in pat's inbox, found through pat: its call and its mailbox folder.
std::vector<Incoming> read_inbox(const Options& o, std::string& call) {
    const std::optional<std::string> pat = find_pat();
    if (!pat) refuse("pat-winlink is not on the PATH: install pat to read its inbox");
    const std::optional<std::string> mycall = pat_configured_call(*pat);
    if (!mycall) refuse("pat-winlink has no call sign configured (pat-winlink configure)");
    call = *mycall;
    std::string mailbox;
    if (o.mailbox) {
        mailbox = *o.mailbox;
    } else if (std::optional<std::string> path = pat_environment(*pat, "PAT_MAILBOX_PATH")) {
        mailbox = *path;
    } else {
        refuse("pat-winlink does not say where its mailbox is; give --mailbox DIR");
    }
    const std::filesystem::path folder = std::filesystem::path(mailbox) / call / "in";
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(mailbox), error))
        refuse("there is no mailbox " + mailbox);
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".b2f" && it->is_regular_file()) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<Incoming> in;
    for (const std::filesystem::path& path : files) {
        Incoming i;
        i.name = path.string();
        const std::optional<std::string> bytes = read_input(path.string());
        if (!bytes) refuse(i.name + ": cannot be read");
        try {
            const WinlinkMessage w = read_b2f(*bytes);
            i.message = parse_radiogram_text(utf8_of_latin1(w.body));
            i.source = "WINLINK " + w.mid;
            i.message.received_from = value_of("its sender", w.from);
            i.message.received_by = "WINLINK";
            i.message.received_at = winlink_time(w.date).value_or("");
        } catch (const LogError& e) {
            refuse(i.name + ": " + e.what());
        }
        in.push_back(std::move(i));
    }
    return in;
}

// Where each record of the log starts, by its bytes' digest; and how many there are.
struct LogRecords {
    std::multimap<std::string, uint64_t> by_digest;
    size_t count = 0;
};
LogRecords records_of(int log_fd, const std::string& log_path) {
    LogRecords r;
    scan_log(FileDescriptor(::dup(log_fd)), log_path, [&](const LogStretch& s, size_t position) {
        if (!position) return;
        r.by_digest.emplace(record_digest(s.bytes), s.offset);
        r.count = position;
    });
    return r;
}

const HandlingEntry* entry_from(const HandlingFile& file, std::string_view source) {
    for (const HandlingEntry& e : file.entries) {
        if (e.kind == HandlingKind::Received && e.source == source) return &e;
    }
    return nullptr;
}

bool has_received_entry(const HandlingFile& file, uint64_t offset, std::string_view digest) {
    for (const HandlingEntry& e : file.entries) {
        if (e.kind == HandlingKind::Received && e.record_offset == offset &&
            e.record_digest == digest)
            return true;
    }
    return false;
}

// What a relay says of a check that is not the text's count: it keeps the check as received
// and asks; the correction follows after a slash, "17/16" (the ARRL's practice: the relaying
// operator does not change the check, the original stays in the preamble).
std::string check_query(const Incoming& i) {
    const LogRecord record(i.message.form, record_text_line_count(i.message.form));
    const std::string counted = check_text(message_check(record));
    if (i.message.check == counted) return {};
    if (i.message.check.empty()) return "it came without a check; the text counts " + counted;
    return "QUERY: the check as received is " + i.message.check + ", the text counts " + counted +
           " (kept as received; a relay sends it as " + i.message.check + "/" + counted + ")";
}

void say(Output& out, const Incoming& i, std::string_view what) {
    out.text(i.name).raw(": ").text(what).raw("\n");
}

}  // namespace

int import_command(CommandContext& context, Arguments args) {
    const Options o = parse_options(args);
    std::string call;
    std::vector<Incoming> incoming = o.winlink ? read_inbox(o, call) : read_files(o);
    if (!o.winlink) {
        call = radiogram_field(station_settings(context).station.value);
        if (call.empty())
            refuse("no station call is set (station in " + station_settings(context).path +
                   "): the record's YOUR CALL would be empty");
    } else {
        std::string why;
        call = to_cp437(call, why).value_or(call);
    }
    for (Incoming& i : incoming) {
        i.message.form.your_call = call;
        if (const std::string fault = copy_fault(i.message.form.message_number); !fault.empty())
            refuse(i.name + ": " + fault);
        i.record = format_message_record(i.message.form);
    }
    Output& out = context.out;
    if (incoming.empty()) {
        out.raw("nothing to import\n");
        return 0;
    }
    if (o.dry_run) {
        const HandlingFile handling = read_handling(context.log_path);
        for (const Incoming& i : incoming) {
            const HandlingEntry* before = entry_from(handling, i.source);
            if (before && !o.again) {
                say(out, i, "imported before (" + before->at + "); --again imports it once more");
                continue;
            }
            say(out, i, "would be written to the log as:");
            std::string_view bytes = i.record;
            while (!bytes.empty()) {
                const size_t end = bytes.find("\r\n");
                out.raw("  ").text(bytes.substr(0, end)).raw("\n");
                bytes.remove_prefix(end + 2);
            }
            HandlingEntry e;
            e.who = i.message.received_from;
            e.by = i.message.received_by;
            e.at = i.message.received_at.empty() ? handling_time_now() : i.message.received_at;
            e.origin = i.message.place_of_origin;
            e.check = i.message.check;
            out.raw("  with the handling entry: ").text(handling_description(e)).raw("\n");
            if (const std::string query = check_query(i); !query.empty()) say(out, i, query);
        }
        return 0;
    }

    // The handling record's lock first, then the log's, as every writer of both takes them.
    HandlingWriter handling(context.log_path);
    LockedLog log(context.log_path);
    LogRecords records = records_of(log.fd(), context.log_path);
    for (const Incoming& i : incoming) {
        const HandlingEntry* before = entry_from(handling.file(), i.source);
        if (before && !o.again) {
            say(out, i,
                "imported before (NR " + before->message_number + ", " + before->at +
                    "); --again imports it once more");
            continue;
        }
        const std::string digest = record_digest(i.record);
        // A record of an import that stopped before its entry was written.
        std::optional<uint64_t> offset;
        if (!before) {
            const auto [first, last] = records.by_digest.equal_range(digest);
            for (auto it = first; it != last && !offset; ++it) {
                if (!has_received_entry(handling.file(), it->second, digest)) offset = it->second;
            }
        }
        if (!offset) {
            offset = log.append(i.record);
            records.by_digest.emplace(digest, *offset);
            ++records.count;
        }
        write_message_copy(context.log_path, i.message.form);
        HandlingEntry e;
        e.kind = HandlingKind::Received;
        e.record_offset = *offset;
        e.record_digest = digest;
        e.at = i.message.received_at.empty() ? handling_time_now() : i.message.received_at;
        e.who = i.message.received_from;
        e.by = i.message.received_by;
        e.origin = i.message.place_of_origin;
        e.check = i.message.check;
        e.source = i.source;
        e.message_number = i.message.form.message_number;
        handling.append({&e, 1});
        say(out, i,
            "NR " + radiogram_field(e.message_number) + " in the log, " + handling_description(e));
        if (const std::string query = check_query(i); !query.empty()) say(out, i, query);
    }
    return 0;
}

}  // namespace novex
