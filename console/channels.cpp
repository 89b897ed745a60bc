// The output channels: numbered channels opened on a file or a device under the name rules,
// print_text directed to them one line at a time, and their buffers written out at the close.
#include <new>
#include <string>

#include "console/console.h"
#include "console/dos_names.h"
#include "console/print_zones.h"
#include "platform/files/log_file_rules.h"
#include "platform/files/rescue_file.h"

namespace novex {

namespace {

constexpr size_t disk_buffer_size = 512;
// An appended record is held until its close and written in one piece, so that even a process
// killed outright leaves it in the file whole or not at all; only a longer one goes out before.
constexpr size_t record_buffer_size = 64 * 1024;
// A device passes every byte on at once; the console's output is collected per line.
constexpr size_t device_buffer_size = 1;
bool valid_channel(int channel) {
    return channel >= 1 && channel <= 255;
}

size_t buffer_size(Channel::Kind kind) {
    return kind == Channel::Kind::Disk || kind == Channel::Kind::Cons ? disk_buffer_size
                                                                      : device_buffer_size;
}

const char* line_end(Channel::Kind kind) {
    return kind == Channel::Kind::Com ? "\r" : "\r\n";
}

// The device table: what each named device makes of the mode, and the channel's kind.
struct NamedDeviceRule {
    DeviceName device;
    ErrorCode output;  // None: opens; else the error of an Output open
    bool takes_append;
    Channel::Kind kind;
};

constexpr NamedDeviceRule device_rules[] = {
    {DeviceName::Kybd, ErrorCode::BadFileMode, false, Channel::Kind::CharDevice},
    {DeviceName::Scrn, ErrorCode::None, false, Channel::Kind::Scrn},
    {DeviceName::Cons, ErrorCode::None, false, Channel::Kind::Cons},
    {DeviceName::Com1, ErrorCode::None, true, Channel::Kind::Com},
    {DeviceName::Com2, ErrorCode::None, true, Channel::Kind::Com},
    {DeviceName::Lpt1, ErrorCode::None, false, Channel::Kind::Lpt},
    {DeviceName::Lpt2, ErrorCode::None, false, Channel::Kind::Lpt},
    {DeviceName::Lpt3, ErrorCode::None, false, Channel::Kind::Lpt},
    {DeviceName::Pipe, ErrorCode::DeviceUnavailable, false, Channel::Kind::CharDevice},
};

const NamedDeviceRule& rule_of(DeviceName device) {
    for (const NamedDeviceRule& rule : device_rules) {
        if (rule.device == device) return rule;
    }
    return device_rules[0];
}

// Where Append writes (log_file_rules.h).
ErrorCode append_position(File& file, uint64_t& position) {
    uint64_t length = 0;
    if (ErrorCode e = file.size(length); e != ErrorCode::None) return e;
    position = length;
    if (length == 0) return ErrorCode::None;
    const uint64_t start = append_tail_start(length);
    std::string tail;
    if (ErrorCode e = file.read_at(start, static_cast<size_t>(length - start), tail);
        e != ErrorCode::None)
        return e;
    position = append_point(length, tail);
    return ErrorCode::None;
}

}  // namespace

void Console::open_output(const Text& name, int channel, OpenMode mode, Where where) {
    const auto fail = [&](ErrorCode code) { report_fatal_error(code, where); };

    // Append asks for read and write access explicitly, which needs DOS 3.0's file sharing.
    if (mode == OpenMode::Append && machine_.system.dos_version().major < 3)
        fail(ErrorCode::AdvancedFeatureUnavailable);

    const NormalisedName normalised = normalise_name(name, machine_.files);
    if (normalised.error != ErrorCode::None) fail(normalised.error);
    if (!valid_channel(channel)) fail(ErrorCode::BadFileNameOrNumber);
    if (channels_[channel]) fail(ErrorCode::FileAlreadyOpen);
    if (!normalised.is_device) {
        for (const auto& open : channels_) {
            if (open && open->full_path == normalised.full_path) fail(ErrorCode::FileAlreadyOpen);
        }
    }

    std::unique_ptr<File> file;
    Channel::Kind kind = Channel::Kind::Disk;
    if (normalised.is_device) {
        const NamedDeviceRule& rule = rule_of(normalised.device);
        if (rule.output != ErrorCode::None) fail(rule.output);
        if (mode == OpenMode::Append && !rule.takes_append) fail(ErrorCode::BadFileMode);
        kind = rule.kind;
        // The screen and the console's output are the console's own; the rest are devices.
        if (kind == Channel::Kind::Com || kind == Channel::Kind::Lpt) {
            ErrorCode e =
                machine_.files.open_device(normalised.device, normalised.device_rest, file);
            if (e != ErrorCode::None) fail(e);
        }
    } else {
        ErrorCode e = machine_.files.open(normalised.full_path, mode, file);
        // A wait for another writer's lock given up for SIGTERM or SIGHUP: the end asked for.
        if (e != ErrorCode::None && machine_.keyboard.termination_requested()) end_by_signal();
        // Given up for a break (Ctrl-C during the wait): a break, as at any other wait.
        if (e != ErrorCode::None && machine_.keyboard.take_break()) end_by_break();
        if (e != ErrorCode::None) fail(e);
        if (file->is_console()) {
            kind = Channel::Kind::Cons;
        } else if (file->is_char_device()) {
            kind = Channel::Kind::CharDevice;
        } else {
            // The same file through another path (a link, another spelling of a directory).
            const std::string identity = file->identity();
            for (const auto& open : channels_) {
                if (identity.empty() || !open || !open->file) continue;
                if (open->file->identity() == identity) fail(ErrorCode::FileAlreadyOpen);
            }
        }
    }

    std::unique_ptr<Channel> opened(new (std::nothrow) Channel);
    if (!opened) fail(ErrorCode::OutOfMemory);
    opened->mode = mode;
    opened->kind = kind;
    opened->file = std::move(file);
    opened->full_path = normalised.full_path;
    opened->discard_pending = mode == OpenMode::Output && kind == Channel::Kind::Disk;
    opened->buffer.reserve(buffer_size(kind));

    if (kind == Channel::Kind::CharDevice && opened->file->set_raw() != ErrorCode::None)
        fail(ErrorCode::DeviceIoError);
    if (kind == Channel::Kind::Disk && mode == OpenMode::Append) {
        // Found under the lock the open took, so no other writer can move the end meanwhile.
        uint64_t position = 0, length = 0;
        ErrorCode e = append_position(*opened->file, position);
        if (e == ErrorCode::None) e = opened->file->size(length);
        if (e == ErrorCode::None && length > position)
            e = opened->file->read_at(position, static_cast<size_t>(length - position),
                                      opened->overwritten_tail);
        if (e == ErrorCode::None) e = opened->file->seek(position);
        if (e != ErrorCode::None) fail(e);
        opened->whole_or_nothing = true;
        opened->write_start = position;
        // A message kept from now on must not go into this file as if it had been written.
        note_log_file(opened->file->identity());
    }
    channels_[channel] = std::move(opened);
}

void Console::select_channel(int channel, Where where) {
    if (!valid_channel(channel) || !channels_[channel])
        report_fatal_error(ErrorCode::BadFileNameOrNumber, where);
    selected_channel_ = channel;
}

void Console::print_on_channel(Channel& channel, const Text& text, PrintEnd end,
                               const Where& where) {
    if (channel.kind == Channel::Kind::Scrn) {
        print_on_screen(text, end);
        if (end == PrintEnd::NewLine) selected_channel_ = 0;
        return;
    }
    write_channel_bytes(channel, text, where);
    switch (end) {
        case PrintEnd::Stay:
            break;
        case PrintEnd::NextZone:
            write_channel_bytes(channel, std::string(blanks_to_next_zone(channel.column), ' '),
                                where);
            break;
        case PrintEnd::NewLine:
            selected_channel_ = 0;
            write_channel_bytes(channel, line_end(channel.kind), where);
            if (channel.kind != Channel::Kind::Disk) flush_channel(channel, where);
            break;
    }
}

void Console::write_channel_bytes(Channel& channel, const std::string& bytes, const Where& where) {
    const size_t capacity =
        channel.whole_or_nothing ? record_buffer_size : buffer_size(channel.kind);
    for (char c : bytes) {
        if (channel.buffer.size() >= capacity) flush_channel(channel, where);
        channel.buffer += c;
        channel.column = column_after(channel.column, c);
    }
}

ErrorCode Console::write_out(Channel& channel) {
    if (channel.discard_pending) {
        if (ErrorCode e = channel.file->truncate_to_zero(); e != ErrorCode::None) return e;
        channel.discard_pending = false;
    }
    if (channel.buffer.empty()) return ErrorCode::None;
    // Taken out first: bytes that failed to reach the file are not tried a second time.
    std::string bytes;
    bytes.swap(channel.buffer);
    channel.buffer.reserve(buffer_size(channel.kind));
    if (channel.kind == Channel::Kind::Cons) {
        write_report(bytes);
        return ErrorCode::None;
    }
    return channel.file->write(bytes);
}

void Console::flush_channel(Channel& channel, const Where& where) {
    if (ErrorCode e = write_out(channel); e != ErrorCode::None) fail_write(e, where);
}

void Console::fail_write(ErrorCode error, const Where& where) {
    // A device write cut short by SIGTERM or SIGHUP: the end asked for, not a device error.
    if (machine_.keyboard.termination_requested()) end_by_signal();
    report_fatal_error(error, where);
}

void Console::close_channel(int channel, Where where) {
    if (!valid_channel(channel) || !channels_[channel]) return;
    // Out of the table first, so that a failure's own closing does not meet it again.
    std::unique_ptr<Channel> closing = std::move(channels_[channel]);
    if (selected_channel_ == channel) selected_channel_ = 0;
    // The file is closed (and synced) even when the last bytes failed, so that what did reach
    // it is kept; the first failure is the one reported.
    if (closing->whole_or_nothing && !closing->buffer.empty()) {
        // From here the record may reach the log even if its write fails: a message kept from
        // now on says where it may stand, so that it is not put back a second time.
        rescue_mark_ = rescue_mark_line(closing->file->identity(), closing->write_start);
        stage_rescue();
    }
    const ErrorCode written = write_out(*closing);
    ErrorCode synced = ErrorCode::None;
    if (closing->whole_or_nothing) {
        if (written == ErrorCode::None) synced = closing->file->sync();
        if (written != ErrorCode::None || synced != ErrorCode::None)
            restore_before_record(*closing);
    } else if (written == ErrorCode::None && closing->mode == OpenMode::Output && closing->file) {
        // Synced before the close, so that a copy this message created and that cannot be
        // made to last goes again.
        synced = closing->file->sync();
    }
    if ((written != ErrorCode::None || synced != ErrorCode::None) &&
        closing->mode == OpenMode::Output && closing->file)
        closing->file->remove_if_created();
    const ErrorCode closed = closing->file ? closing->file->close() : ErrorCode::None;
    // The record is whole in the log: no later message may be taken for it.
    if (closing->whole_or_nothing && written == ErrorCode::None && synced == ErrorCode::None &&
        closed == ErrorCode::None)
        rescue_mark_.clear();
    if (written != ErrorCode::None) fail_write(written, where);
    if (synced != ErrorCode::None) fail_write(synced, where);
    if (closed != ErrorCode::None) fail_write(closed, where);
}

void Console::restore_before_record(Channel& channel) {
    channel.buffer.clear();
    // The failure that brought us here is the one reported; one here is said besides.
    File& file = *channel.file;
    bool restored = file.truncate(channel.write_start) == ErrorCode::None;
    if (restored && !channel.overwritten_tail.empty())
        restored = file.seek(channel.write_start) == ErrorCode::None &&
                   file.write(channel.overwritten_tail) == ErrorCode::None;
    restored = file.sync() == ErrorCode::None && restored;
    channel.whole_or_nothing = false;
    if (restored && !rescue_mark_.empty()) {
        rescue_mark_.clear();
        stage_rescue();
    } else if (!restored) {
        damage_note_ = "Part of a record may remain in " + channel.full_path + " from byte " +
                       std::to_string(channel.write_start);
    }
}

void Console::close_all_channels(bool abnormal) {
    selected_channel_ = 0;
    for (auto& slot : channels_) {
        if (!slot) continue;
        std::unique_ptr<Channel> closing = std::move(slot);
        // An end on the way, not the operator's choice: a file that nothing reached yet is left
        // exactly as it was, rather than cut to nothing.
        if (abnormal && closing->discard_pending) {
            closing->buffer.clear();
            closing->discard_pending = false;
        }
        // A record cut short by the end is taken out again, whole.
        if (abnormal && closing->whole_or_nothing) restore_before_record(*closing);
        // A copy this message created is not left behind half written (nor empty).
        if (abnormal && closing->mode == OpenMode::Output && closing->file &&
            closing->file->remove_if_created())
            closing->buffer.clear();
        // Errors cannot be reported any more: the program is ending already.
        (void)write_out(*closing);
        if (closing->file) (void)closing->file->close();
    }
}

}  // namespace novex
