// winlink: logged messages handed to pat as Winlink messages, each placed in the station's
// outbox by pat's own compose, ready to go out on the next `pat-winlink connect`.
//
// Everything that can be refused is checked before the first message goes to pat: the
// records, the addresses and subject, pat itself and the call sign. The messages then go one
// by one, each noted in the ledger as soon as pat has it, so whatever stops a batch leaves every
// message either queued and noted or not queued at all.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/pat_client.h"
#include "log/commands/winlink_ledger.h"
#include "log/forms/radiogram.h"
#include "log/forms/winlink_message.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "log/reader/log_file.h"
#include "log/reader/log_walk.h"
#include "log/reader/selector.h"
#include "platform/cp437.h"
#include "platform/text_encoding.h"
#include "record/message_month.h"

namespace novex {

namespace {

constexpr std::string_view command = "winlink";

struct Options {
    std::optional<std::string> selector;
    bool all = false, again = false;
    std::optional<std::string> since, subject, mycall;
    std::vector<std::string> to, cc;
};

[[noreturn]] void refuse(const std::string& why) {
    throw LogError(std::string(command) + ": " + why);
}

struct Day {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const Day&) const = default;
};

Day parse_since(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
        m < 1 || m > 12 || d < 1 || d > 31)
        refuse("give the date as YYYY-MM-DD, not '" + text + "'");
    return {y, m, d};
}

Options parse(Arguments args) {
    Options o;
    if (!args.first().empty()) o.selector = std::string(args.first());
    o.all = args.has("all");
    o.again = args.has("again");
    o.since = args.value("since");
    o.subject = args.value("subject");
    o.mycall = args.value("mycall");
    o.to = args.values("to");
    o.cc = args.values("cc");
    if (o.to.empty()) refuse("give the addresses with --to (a call sign or an e-mail address)");
    if (o.selector && o.all) refuse("give a record or --all, not both");
    if (!o.selector && !o.all && !o.since)
        refuse(
            "give a record (#N, #-N or a message number), a range SEL..SEL, --all or --since "
            "YYYY-MM-DD");
    for (const auto* addresses : {&o.to, &o.cc}) {
        for (const std::string& a : *addresses) {
            if (const auto fault = address_fault(a)) refuse("bad address '" + a + "': " + *fault);
        }
    }
    if (o.subject) {
        if (const auto fault = subject_fault(*o.subject)) refuse(*fault);
    }
    if (o.since) parse_since(*o.since);
    if (o.mycall) {
        if (const auto fault = address_fault(*o.mycall);
            fault || o.mycall->find('@') != std::string::npos)
            refuse("bad call sign '" + *o.mycall + "'");
    }
    return o;
}

struct Chosen {
    size_t position;
    LogRecord record;
    uint64_t offset;     // where it starts in the log, and
    std::string digest;  // its bytes' digest, for its entry of the handling record
    std::string bytes;   // as stored, for the place of origin it was received with
};

// The records the options name, in log order. The first pass keeps only positions and dates
// (a year can depend on every later record), so a batch out of a long log holds just its own
// records.
std::vector<Chosen> choose(const CommandContext& context, const Options& o) {
    size_t first = 1, last = SIZE_MAX;
    if (o.selector) {
        const size_t dots = o.selector->find("..");
        if (dots == std::string::npos) {
            SelectedRecord one = select_record(context.log_path, *o.selector);
            first = last = one.position;
        } else {
            first = select_record(context.log_path, o.selector->substr(0, dots)).position;
            last = select_record(context.log_path, o.selector->substr(dots + 2)).position;
            if (first > last) std::swap(first, last);
        }
    }
    std::vector<size_t> wanted;
    if (o.since) {
        // A date without a year takes it from the log's order, as stats counts it.
        struct Dated {
            size_t position;
            DateMonth date;
            int run;
        };
        std::vector<Dated> dated;
        YearRuns runs;
        scan_log(context.log_path, [&](const LogStretch& s, size_t position) {
            if (!position) return;
            const std::optional<DateMonth> date = month_of_date(s.record.form().date);
            if (!date) return;
            const int run = date->year ? 0 : runs.run_of(date->month);
            if (position >= first && position <= last) dated.push_back({position, *date, run});
        });
        const Day since = parse_since(*o.since);
        const LogChange changed = log_last_change(context.log_path);
        for (const Dated& d : dated) {
            const int year =
                d.date.year ? *d.date.year : runs.year_of(d.run, changed.year, changed.month);
            if (Day{year, d.date.month, d.date.day} >= since) wanted.push_back(d.position);
        }
        if (wanted.empty()) return {};
    }
    std::vector<Chosen> chosen;
    size_t next = 0;
    scan_log(context.log_path, [&](const LogStretch& s, size_t position) {
        if (!position || position < first || position > last) return;
        if (o.since) {
            if (next == wanted.size() || wanted[next] != position) return;
            ++next;
        }
        chosen.push_back(
            {position, s.record, s.offset, record_digest(s.bytes), std::string(s.bytes)});
    });
    return chosen;
}

// The call sign of the station whose outbox takes the messages: --mycall, else pat's own. pat
// must be set up with a call sign either way, or its next connect could not send them; and
// where it has no configuration it is not asked for one, since asking would make one.
std::string station_call(const Options& o, const std::string& pat) {
    const std::string config = pat_config_path(pat);
    struct stat st {};
    if (::stat(config.c_str(), &st) != 0)
        refuse("pat is not set up: run pat-winlink configure and set mycall, your call sign, in " +
               config + "; nothing handed to pat");
    const std::optional<std::string> call = pat_configured_call(pat);
    if (!call)
        refuse("pat's configuration " + config +
               " holds no call sign: run pat-winlink configure and set mycall; nothing handed "
               "to pat");
    return o.mycall ? *o.mycall : *call;
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%MZ", &t);
    return text;
}

// "#3 NR 42": the record's position and its number, for the lines about it (code page 437).
std::string label(const Chosen& c) {
    std::string number;
    for (char ch : c.record.form().message_number)
        number += ch == ' ' && number.empty() ? "" : std::string(1, ch);
    std::string out = "#";
    out += std::to_string(c.position);
    out += " NR";
    if (!number.empty()) out += ' ';
    return out + number;
}

}  // namespace

int winlink_command(CommandContext& context, Arguments args) {
    const Options o = parse(args);
    const std::vector<Chosen> chosen = choose(context, o);
    Output& out = context.out;
    if (chosen.empty()) {
        if (o.since) {
            out.raw("no record dated ").raw(*o.since).raw(" or later; nothing handed to pat\n");
        } else {
            out.raw("the log holds no records; nothing handed to pat\n");
        }
        return 1;
    }
    const std::optional<std::string> pat = find_pat();
    if (!pat)
        refuse("pat-winlink is not installed (Debian: apt-get install pat); nothing handed to pat");
    const StationSettings settings = station_settings(context);
    std::string mycall;
    try {
        mycall = ascii_upper(station_call(o, *pat));
    } catch (const LogError& e) {
        const std::string why = e.what();
        if (why.starts_with(std::string(command) + ": ")) throw;
        refuse(why);
    }

    struct Ready {
        const Chosen* chosen;
        PatMessage message;
        std::string digest;
        std::optional<std::string> cp437_subject;  // the default subject, for showing it
    };
    std::vector<Ready> ready;
    Output warnings(out.charset(), 2);
    warnings.fold_to_terminal();
    std::vector<StationSettings> own;
    for (const Chosen& c : chosen) {
        own.push_back(record_settings(context, settings, c.record, c.offset, c.bytes));
        require_place_of_origin(c.record, own.back(), c.position);
    }
    for (const Chosen& c : chosen) {
        const StationSettings& settings_of_record = own[static_cast<size_t>(&c - chosen.data())];
        note_missing_settings(c.record, settings_of_record);
        CarriedText body = carried_text(radiogram_text(c.record, settings_of_record));
        CarriedText subject = carried_text(o.subject ? "" : winlink_subject(c.record));
        std::vector<uint8_t> uncarried = body.uncarried;
        for (uint8_t code : subject.uncarried) {
            if (std::find(uncarried.begin(), uncarried.end(), code) == uncarried.end())
                uncarried.push_back(code);
        }
        for (uint8_t code : uncarried) {
            const char as[2] = {cp437_to_ascii(code), 0};
            warnings.raw("novex-log: winlink: ").text(label(c)).raw(": '");
            warnings.text(std::string(1, static_cast<char>(code)));
            warnings.raw("' cannot be carried in ISO-8859-1, sent as '").raw(as).raw("'\n");
        }
        PatMessage m{mycall, o.to, o.cc, o.subject ? *o.subject : subject.utf8, body.utf8};
        ready.push_back({&c, std::move(m),
                         message_digest(c.record.form().message_number, body.utf8),
                         o.subject ? std::nullopt : std::optional(winlink_subject(c.record))});
    }
    if (o.subject) {
        for (const std::string& c : uncarried_utf8(*o.subject)) {
            warnings.raw("novex-log: winlink: the subject's '").raw(c);
            warnings.raw("' cannot be carried in ISO-8859-1, sent as '?'\n");
        }
    }
    warnings.flush();

    WinlinkLedger ledger(winlink_ledger_path());
    HandlingWriter handling(context.log_path);
    for (const Ready& r : ready) {
        if (const LedgerEntry* before = ledger.find(r.digest); before && !o.again) {
            out.text(label(*r.chosen)).raw(": handed to pat before (").raw(before->when);
            out.raw(", ").raw(before->call).raw("); --again queues it once more\n");
            continue;
        }
        try {
            pat_compose(*pat, r.message);
        } catch (const LogError& e) {
            refuse(e.what());
        }
        const std::string when = utc_now();
        ledger.add({r.digest, when, mycall, r.chosen->record.form().message_number});
        // What was done, as what it is: the message is in pat's outbox, not on the air yet.
        HandlingEntry entry;
        entry.kind = HandlingKind::Outbox;
        entry.record_offset = r.chosen->offset;
        entry.record_digest = r.chosen->digest;
        entry.at = when;
        for (const std::string& to : r.message.to) entry.who += (entry.who.empty() ? "" : " ") + to;
        for (const std::string& cc : r.message.cc) entry.who += " CC " + cc;
        entry.by = mycall;
        entry.message_number = r.chosen->record.form().message_number;
        handling.append({&entry, 1});
        out.text(label(*r.chosen)).raw(": in ").raw(mycall).raw("'s outbox for ").raw(o.to.front());
        if (o.to.size() + o.cc.size() > 1) out.raw(" and others");
        out.raw(", subject \"");
        if (r.cp437_subject) {
            out.text(*r.cp437_subject);
        } else {
            out.raw(r.message.subject);
        }
        out.raw("\"\n");
    }
    return 0;
}

}  // namespace novex
