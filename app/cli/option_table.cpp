#include "app/cli/option_table.h"

#include "app/cli/options.h"
#include "app/cli/show.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

// The commands that read or write an image file in a format.
constexpr const char* with_files = "read write verify show image series";

const OptionRow option_table[] = {
    {.name = "force", .letter = 'f', .argument = nullptr, .commands = "read write image series",
     .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { o.force = true; return {}; },
     .help = "read, image: replace an existing FILE;\n"
             "write: take a FILE without this program's marker,\n"
             "checksum or signature"},
    {.name = "dry-run", .letter = 'n', .argument = nullptr, .commands = "write series",
     .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { o.dry_run = true; return {}; },
     .help = "write: read the pager, back it up and list the words that\n"
             "would change; write nothing. series: work the series out,\n"
             "check it as a run would and print each pager's values as\n"
             "CSV; no pager is read, no log or backup written"},
    {.name = "no-backup", .letter = 0, .argument = nullptr, .commands = "write", .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { o.no_backup = true; return {}; },
     .help = "write: no backup before writing"},
    {.name = "unlock", .letter = 0, .argument = nullptr, .commands = "read write verify show series",
     .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { o.unlock = true; return {}; },
     .help = "for a locked pager, take VXPROG_UNLOCK_CODE as the code\n"
             "typed (otherwise it is asked for on the terminal)"},
    {.name = "json", .letter = 0, .argument = nullptr, .commands = "show verify ports series",
     .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { o.json = true; return {}; },
     .help = "show, verify, ports, series -n: one JSON object on\n"
             "standard output",
     .missing = []() -> Refusal {
         if (json_output()) return {};
         return "this " + std::string(platform::program_name) +
                " was built without nlohmann-json, so it has no JSON output";
     }},
    {.name = "format", .letter = 0, .argument = "raw|raw-le|ihex", .commands = with_files,
     .group = OptionGroup::general,
     .set = [](Options& o, const char* v) -> Refusal {
         o.format = parse_format(v);
         if (!o.format) return "--format " + std::string(v) + ": give raw, raw-le or ihex";
         return {};
     },
     .help = "the format of the image files (default: ihex for\n"
             "a name ending in .hex, else raw)"},
    {.name = "adapter", .letter = 'p', .argument = "NAME[:SETTING=VALUE,...]",
     .commands = "read write verify show series ports", .group = OptionGroup::general,
     .set = [](Options& o, const char* v) -> Refusal { return app::parse_adapter_choice(v, o.adapter.emplace()); },
     .help = "the adapter and its settings for this run, in place of\n"
             "VXPROG_ADAPTER and its variables (e.g. -p ftdi:channel=B);\n"
             "without a command, the full screen on that adapter",
     .without_command = true},
    {.name = "verbose", .letter = 'v', .argument = nullptr, .commands = nullptr, .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { ++o.verbose; return {}; },
     .help = "say what the adapter finds and does; twice: each command\n"
             "on the lines too"},
    {.name = "channels", .letter = 0, .argument = "LINE=SIGNAL,...", .commands = "check",
     .group = OptionGroup::general,
     .set = [](Options& o, const char* v) -> Refusal { o.channels = v; return {}; },
     .help = "check: the capture's signal of each line, e.g.\n"
             "CS=D0,SK=D1,DI=D2,DO=D3 (default: CS, SK, DI and DO)"},
    {.name = "quiet", .letter = 'q', .argument = nullptr, .commands = nullptr, .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { o.quiet = true; return {}; },
     .help = "no result line and no progress"},
    {.name = "help", .letter = 'h', .argument = nullptr, .commands = nullptr, .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { o.help = true; return {}; },
     .help = "this text"},
    {.name = "version", .letter = 'V', .argument = nullptr, .commands = nullptr, .group = OptionGroup::general,
     .set = [](Options& o, const char*) -> Refusal { o.version = true; return {}; },
     .help = "the version and the commit it was built from"},

    {.name = "from", .letter = 0, .argument = "FILE", .commands = "image series", .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.from = v; return {}; },
     .help = "start from FILE's settings, not the\n"
             "start settings"},
    {.name = "address-a", .letter = 0, .argument = "N", .commands = "image series", .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.address[0] = v; return {}; },
     .help = "0, or 8 to 2097151", .shown = "--address-a N ... --address-d N"},
    {.name = "address-b", .letter = 0, .argument = "N", .commands = "image series", .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.address[1] = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "address-c", .letter = 0, .argument = "N", .commands = "image series", .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.address[2] = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "address-d", .letter = 0, .argument = "N", .commands = "image series", .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.address[3] = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "baud", .letter = 0, .argument = "512|1200|2400", .commands = "image series",
     .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.baud = v; return {}; },
     .help = "", .shown = "--baud 512|1200|2400    --antenna 0|1    --polarity positive|negative"},
    {.name = "antenna", .letter = 0, .argument = "0|1", .commands = "image series", .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.antenna = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "polarity", .letter = 0, .argument = "positive|negative", .commands = "image series",
     .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.polarity = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "language", .letter = 0, .argument = "NAME", .commands = "image series",
     .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.language = v; return {}; },
     .help = "", .shown = "--language english|france|german|spanish|swedish|italian|russian|latin"},
    {.name = "frequency", .letter = 0, .argument = "MHZ", .commands = "image series",
     .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.frequency = v; return {}; },
     .help = "e.g. 439.9875"},
    {.name = "message", .letter = 0, .argument = "LINE1|LINE2|LINE3|LINE4", .commands = "image series",
     .group = OptionGroup::image_values,
     .set = [](Options& o, const char* v) -> Refusal { o.image.message = v; return {}; },
     .help = "up to 16 characters a line", .shown = "--message 'LINE1|LINE2|LINE3|LINE4'"},

    {.name = "address-a-step", .letter = 0, .argument = "K", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.step[0] = v; return {}; },
     .help = "A steps by 8 unless given", .shown = "--address-a-step K ... --address-d-step K"},
    {.name = "address-b-step", .letter = 0, .argument = "K", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.step[1] = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "address-c-step", .letter = 0, .argument = "K", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.step[2] = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "address-d-step", .letter = 0, .argument = "K", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.step[3] = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "count", .letter = 0, .argument = "M", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.count = v; return {}; },
     .help = "how many pagers, or the last address A", .shown = "--count M | --until N"},
    {.name = "until", .letter = 0, .argument = "N", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.until = v; return {}; },
     .help = nullptr, .joined_in_manual = true},
    {.name = "plan", .letter = 0, .argument = "FILE", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.plan = v; return {}; },
     .help = "a CSV file of the pagers, one row each, in\n"
             "place of the steps and the count"},
    {.name = "log", .letter = 0, .argument = "FILE", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.log = v; return {}; },
     .help = "a new log, or go on with the series of one", .shown = "--log FILE | --resume FILE"},
    {.name = "resume", .letter = 0, .argument = "FILE", .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char* v) -> Refusal { o.series.resume = v; return {}; },
     .help = nullptr},
    {.name = "keep-going", .letter = 0, .argument = nullptr, .commands = "series", .group = OptionGroup::series,
     .set = [](Options& o, const char*) -> Refusal { o.series.keep_going = true; return {}; },
     .help = "log a pager that failed and go on"},
};

}  // namespace

std::span<const OptionRow> option_rows() { return option_table; }

bool listed(const char* names, std::string_view name) {
    for (std::string_view list = names; !list.empty();) {
        const std::size_t blank = list.find(' ');
        if (list.substr(0, blank) == name) return true;
        list = blank == std::string_view::npos ? std::string_view() : list.substr(blank + 1);
    }
    return false;
}

bool goes_with(const OptionRow& row, std::string_view command) { return !row.commands || listed(row.commands, command); }

}  // namespace vx::cli
