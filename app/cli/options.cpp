#include "app/cli/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "app/cli/commands.h"
#include "app/cli/show.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

enum Long : int {
    no_backup = 1000, unlock, json, from, address_a, address_b, address_c, address_d,
    baud, antenna, polarity, language, frequency, message,
    file_format, step_a, step_b, step_c, step_d, series_count, series_until, series_log, series_resume, series_keep_going,
    series_plan,
};

const option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"force", no_argument, nullptr, 'f'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"no-backup", no_argument, nullptr, no_backup},
    {"unlock", no_argument, nullptr, unlock},
    {"json", no_argument, nullptr, json},
    {"from", required_argument, nullptr, from},
    {"address-a", required_argument, nullptr, address_a},
    {"address-b", required_argument, nullptr, address_b},
    {"address-c", required_argument, nullptr, address_c},
    {"address-d", required_argument, nullptr, address_d},
    {"baud", required_argument, nullptr, baud},
    {"antenna", required_argument, nullptr, antenna},
    {"polarity", required_argument, nullptr, polarity},
    {"language", required_argument, nullptr, language},
    {"frequency", required_argument, nullptr, frequency},
    {"message", required_argument, nullptr, message},
    {"format", required_argument, nullptr, file_format},
    {"address-a-step", required_argument, nullptr, step_a},
    {"address-b-step", required_argument, nullptr, step_b},
    {"address-c-step", required_argument, nullptr, step_c},
    {"address-d-step", required_argument, nullptr, step_d},
    {"count", required_argument, nullptr, series_count},
    {"until", required_argument, nullptr, series_until},
    {"log", required_argument, nullptr, series_log},
    {"resume", required_argument, nullptr, series_resume},
    {"keep-going", no_argument, nullptr, series_keep_going},
    {"plan", required_argument, nullptr, series_plan},
    {nullptr, 0, nullptr, 0},
};

// The bit of Takes that allows an option besides -q, -h and -V.
unsigned taken_as(int option) {
    switch (option) {
    case 'f': return takes_force;
    case 'n': return takes_dry_run;
    case no_backup: return takes_no_backup;
    case unlock: return takes_unlock;
    case json: return takes_json;
    case file_format: return takes_format;
    case step_a: case step_b: case step_c: case step_d:
    case series_count: case series_until: case series_log: case series_resume: case series_keep_going:
    case series_plan:
        return takes_series;
    default: return takes_image_values;
    }
}

// "--name" of "--name=value", spelt out in full when it is a prefix of one
// long option only.
std::string long_name(const std::string& arg) {
    const std::string typed = arg.substr(2, arg.find('=') - 2);
    const option* found = nullptr;
    for (const option* o = long_options; o->name; ++o) {
        if (typed == o->name) return "--" + typed;
        if (std::string(o->name).rfind(typed, 0) == 0) found = found ? nullptr : o;
    }
    return "--" + (found ? std::string(found->name) : typed);
}

}  // namespace

std::optional<std::string> parse_options(int argc, char** argv, Options& o) {
    std::vector<int> seen;
    optind = 0;  // 0, not 1: glibc then also forgets a scan that a parse before left midway
    opterr = 0;
    for (;;) {
        int index = 0;
        const int c = getopt_long(argc, argv, ":hVfnq", long_options, &index);
        if (c == -1) break;
        switch (c) {
        case 'h': o.help = true; break;
        case 'V': o.version = true; break;
        case 'q': o.quiet = true; break;
        case 'f': o.force = true; seen.push_back(c); break;
        case 'n': o.dry_run = true; seen.push_back(c); break;
        case no_backup: o.no_backup = true; seen.push_back(c); break;
        case unlock: o.unlock = true; seen.push_back(c); break;
        case json: o.json = true; seen.push_back(c); break;
        case from: o.from = optarg; seen.push_back(c); break;
        case address_a: case address_b: case address_c: case address_d:
            o.image.address[c - address_a] = optarg; seen.push_back(c); break;
        case baud: o.image.baud = optarg; seen.push_back(c); break;
        case antenna: o.image.antenna = optarg; seen.push_back(c); break;
        case polarity: o.image.polarity = optarg; seen.push_back(c); break;
        case language: o.image.language = optarg; seen.push_back(c); break;
        case frequency: o.image.frequency = optarg; seen.push_back(c); break;
        case message: o.image.message = optarg; seen.push_back(c); break;
        case file_format:
            o.format = parse_format(optarg);
            if (!o.format) return "--format " + std::string(optarg) + ": give raw, raw-le or ihex";
            seen.push_back(c);
            break;
        case step_a: case step_b: case step_c: case step_d:
            o.series.step[c - step_a] = optarg; seen.push_back(c); break;
        case series_count: o.series.count = optarg; seen.push_back(c); break;
        case series_until: o.series.until = optarg; seen.push_back(c); break;
        case series_log: o.series.log = optarg; seen.push_back(c); break;
        case series_resume: o.series.resume = optarg; seen.push_back(c); break;
        case series_keep_going: o.series.keep_going = true; seen.push_back(c); break;
        case series_plan: o.series.plan = optarg; seen.push_back(c); break;
        // Worded as GNU getopt words them.
        case ':':
            if (std::string(argv[optind - 1]).rfind("--", 0) == 0)
                return std::string("option '") + long_name(argv[optind - 1]) + "' requires an argument";
            return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
        default: {
            const std::string arg = argv[optind - 1];
            if (arg.rfind("--", 0) == 0) {
                if (optopt != 0 && arg.find('=') != std::string::npos)
                    return std::string("option '") + long_name(arg) + "' doesn't allow an argument";
                return "unrecognized option '" + arg + "'";
            }
            return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
        }
        }
    }
    if (o.help || o.version) return std::nullopt;
    std::vector<std::string> words(argv + optind, argv + argc);
    if (words.empty()) return std::string("no command given");
    o.command = words[0];
    const Command* command = find_command(o.command);
    if (!command) return "unknown command '" + o.command + "'";
    const std::size_t most = command->file == FileArgument::none ? 1 : 2;
    if (words.size() > most) return "too many arguments for " + o.command + ": '" + words[most] + "'";
    if (words.size() == 2) o.file = words[1];
    if (command->file == FileArgument::needed && o.file.empty())
        return o.command + " needs a FILE (- for " + command->dash + ")";
    if (o.json && !json_output())
        return "--json: this " + std::string(platform::program_name) +
               " was built without nlohmann-json, so it has no JSON output";
    for (int c : seen)
        if (!(command->takes & taken_as(c))) {
            for (const option& l : long_options)
                if (l.val == c && l.name) return "--" + std::string(l.name) + " does not go with " + o.command;
        }
    return std::nullopt;
}

std::string usage_text() {
    const std::string name(platform::program_name);
    std::string text = "Usage: " + name + "                      the full-screen programmer\n"
                       "       " + name + " [OPTION]... COMMAND [FILE]\n"
                       "\n"
                       "Reads, writes, checks and builds the EEPROM of a pager on the ID writer.\n"
                       "\n"
                       "Commands:\n";
    for (const Command& c : commands()) {
        std::string call = c.name;
        if (c.file == FileArgument::needed) call += " FILE";
        if (c.file == FileArgument::optional) call += " [FILE]";
        char head[32];
        std::snprintf(head, sizeof head, "  %-14s ", call.c_str());
        text += head;
        for (const char* line = c.help; *line;) {
            const char* end = std::strchr(line, '\n');
            if (!end) end = line + std::strlen(line);
            if (line != c.help) text.append(17, ' ');
            text.append(line, end).append("\n");
            line = *end ? end + 1 : end;
        }
    }
    text +=
           "\n"
           "Options:\n"
           "  -f, --force      read, image: replace an existing FILE;\n"
           "                   write: take a FILE without this program's marker, checksum or signature\n"
           "  -n, --dry-run    write: read the pager, back it up and list the words that would\n"
           "                   change; write nothing. series: work the series out and check it\n"
           "                   as a run would, print each pager's values as CSV; no pager is\n"
           "                   read, no log or backup written\n"
           "      --no-backup  write: no backup before writing\n"
           "      --unlock     for a locked pager, take VXPROG_UNLOCK_CODE as the code typed\n"
           "                   (otherwise it is asked for on the terminal)\n";
    // Only a build with nlohmann-json has the JSON output.
    if (json_output()) text += "      --json       show: one JSON object\n";
    return text +
           "      --format raw|raw-le|ihex   the format of the image files (default: ihex for\n"
           "                   a name ending in .hex, else raw)\n"
           "  -q, --quiet      no result line and no progress\n"
           "  -h, --help       this text\n"
           "  -V, --version    the version and the commit it was built from\n"
           "\n"
           "Values for image (each checked as the screen's editor checks it):\n"
           "      --from FILE                  start from FILE's settings, not the start settings\n"
           "      --address-a N ... --address-d N   0, or 8 to 2097151\n"
           "      --baud 512|1200|2400    --antenna 0|1    --polarity positive|negative\n"
           "      --language english|france|german|spanish|swedish|italian|russian|latin\n"
           "      --frequency MHZ              e.g. 439.9875\n"
           "      --message 'LINE1|LINE2|LINE3|LINE4'   up to 16 characters a line\n"
           "\n"
           "A series (the values above make its template; -f writes a pager that holds\n"
           "another pager's address of the series):\n"
           "      --address-a-step K ... --address-d-step K   A steps by 8 unless given\n"
           "      --count M | --until N        how many pagers, or the last address A\n"
           "      --plan FILE                  the pagers from a CSV file, one row each, in\n"
           "                   place of the steps and the count (columns address_a and\n"
           "                   the values above by their names; see vxprog(1))\n"
           "      --log FILE | --resume FILE   a new log, or go on with the series of one\n"
           "      --keep-going                 log a pager that failed and go on\n"
           "\n"
           "The adapter and its settings come from the environment (VXPROG_ADAPTER and the\n"
           "others; see " + name + "(1)).\n"
           "\n"
           "Exit status:\n"
           "  0   success\n"
           "  1   the pager answered but the command failed (a word differs, a time-out)\n"
           "  2   usage, settings or file error\n"
           "  3   no ID writer answered the probe, or no chip answered\n"
           "  4   the pager is locked and no code was given, or the code was refused\n"
           "  70  internal error\n";
}

}  // namespace vx::cli
