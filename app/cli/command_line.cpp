#include "app/cli/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/cli/said_as_typed.h"
#include "app/cli/said_lines.h"
#include "app/cli/standard_output.h"
#include "app/cli/status.h"
#include "app/cli/stop_signals.h"
#include "app/cli/version.h"
#include "app/program_settings.h"
#include "platform/process_guard.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

// A run refused before its command ran: under --json, the command's
// document of a failure, where it has one.
int refused(const Options& o, int status) {
    const Command* command = find_command(o.command);
    if (!o.json || !command || !command->refused_json) return status;
    const int written = put_out(command->refused_json(o, status));
    return written != ok ? written : status;
}

// Every command reads the settings once, whether it opens the adapter or
// not, so that a bad value is refused alike everywhere; the unlock code
// then leaves the environment.
int dispatch(const Options& o, const FullScreen& full_screen) {
    app::ProgramSettings settings;
    if (auto why = app::read_program_settings([](const char* name) { return std::getenv(name); }, settings,
                                              o.adapter ? &*o.adapter : nullptr)) {
        platform::say(*why);
        return refused(o, usage);
    }
    platform::scrub_environment("VXPROG_UNLOCK_CODE");
    if (o.command.empty()) return full_screen(settings);
    return find_command(o.command)->run(o, settings);
}

}  // namespace

int run(int argc, char** argv, const FullScreen& full_screen) {
    Options o;
    const std::optional<std::string> why = parse_options(argc, argv, o);
    if (why) o.json = o.json || asks_for_json(argc, argv);
    // A JSON document's messages are the lines said from here on.
    std::optional<SaidLines> said;
    if (o.json) said.emplace();
    if (why) {
        platform::say(*why);
        platform::say_more("Try '" + std::string(platform::program_name) + " --help' for more information.\n");
        return refused(o, usage);
    }
    std::optional<SaidAsTyped> typed;
    if (o.adapter) typed.emplace(*o.adapter);
    if (o.command.empty() && !o.help && !o.version && !full_screen) {
        platform::say("no command given");
        return usage;
    }
    if (o.help) return put_out(usage_text());
    if (o.version) return put_out(version_text() + "\n");
    // Under -q nothing but the refusals and errors is said.
    if (!o.quiet && o.verbose > 0) platform::set_voice_level(o.verbose > 1 ? platform::Level::detail : platform::Level::narrative);
    if (o.command.empty()) return dispatch(o, full_screen);
    catch_stop_signals();
    int status = internal;
    try {
        status = dispatch(o, full_screen);
    } catch (const std::exception& e) {
        platform::sayf("internal error: %s", e.what());
        return internal;
    }
    raise_caught_signal();
    // What a command left in the buffer of standard output.
    if (const int closed = close_out(); closed != ok && status == ok) return closed;
    return status;
}

}  // namespace vx::cli
