// list: one line per record, or every field as JSON (an array of objects, one per line) or CSV
// (a heading row, then one row per record; --csv-raw without the guard against formulas), with
// the handling record's entries where the log has any.
#include <string>
#include <string_view>
#include <utility>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/list_line.h"
#include "log/forms/record_export.h"
#include "log/reader/log_walk.h"

namespace novex {

namespace {

enum class ListForm : uint8_t { Lines, Json, Csv, CsvRaw };

}  // namespace

int list_command(CommandContext& context, Arguments args) {
    const ListForm form = args.has("json")      ? ListForm::Json
                          : args.has("csv")     ? ListForm::Csv
                          : args.has("csv-raw") ? ListForm::CsvRaw
                                                : ListForm::Lines;
    Output& out = context.out;
    FileDescriptor log = open_log_for_reading(context.log_path);
    const ListLayout layout = list_layout(out);
    if (form == ListForm::Lines) write_list_heading(out, layout);
    if (form != ListForm::Lines) out.keep_lines();
    if (form == ListForm::Json) out.raw("[\n");
    // The handling goes with the records where the log has any: every object or row then has
    // its place for it, and a log without keeps its output as it was.
    const HandlingFile handling =
        form == ListForm::Lines ? HandlingFile{} : read_handling(context.log_path);
    const bool with_handling = !handling.entries.empty();
    if (form == ListForm::Csv || form == ListForm::CsvRaw) write_csv_heading(out, with_handling);
    // Each record's text but its position is written on the threads that read the log.
    // What it reads is its own, so no thread writes next to it while the others read it.
    const StretchRenderer renderer{
        out.charset(), [form, layout, with_handling, &handling](const LogStretch& s, Output& text) {
            if (s.kind != LogStretch::Kind::Record) return;
            switch (form) {
                case ListForm::Lines:
                    write_list_rest(text, s.record, layout);
                    break;
                case ListForm::Json:
                    if (with_handling)
                        write_json_record(text, s, handling);
                    else
                        write_json_record(text, s);
                    break;
                case ListForm::Csv:
                case ListForm::CsvRaw:
                    write_csv_record(text, s, form == ListForm::CsvRaw,
                                     with_handling ? &handling : nullptr);
                    break;
            }
        }};
    bool first = true;
    scan_log_rendered(std::move(log), context.log_path, &renderer,
                      [&](const LogStretch& s, size_t position, std::string_view rendered) {
                          if (s.kind != LogStretch::Kind::Record) return;
                          switch (form) {
                              case ListForm::Lines:
                                  write_list_position(out, position);
                                  break;
                              case ListForm::Json:
                                  out.raw(first ? "{\"position\":" : ",\n{\"position\":");
                                  out.number(position);
                                  break;
                              case ListForm::Csv:
                              case ListForm::CsvRaw:
                                  out.number(position);
                                  break;
                          }
                          out.raw(rendered);
                          first = false;
                      });
    if (form == ListForm::Json) out.raw(first ? "]\n" : "\n]\n");
    return 0;
}

}  // namespace novex
