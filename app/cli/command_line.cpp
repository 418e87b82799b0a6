#include "app/cli/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/cli/status.h"
#include "app/cli/stop_signals.h"
#include "app/cli/version.h"
#include "app/program_settings.h"
#include "platform/process_guard.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

int dispatch(const Options& o) {
    const Command& command = *find_command(o.command);
    // A command that may reach the pager reads the settings once, and the
    // unlock code leaves the environment.
    app::ProgramSettings settings;
    if (command.adapter == OpensAdapter::always || (command.adapter == OpensAdapter::without_file && o.file.empty())) {
        if (auto why = app::read_program_settings([](const char* name) { return std::getenv(name); }, settings)) {
            platform::say(*why);
            return usage;
        }
        platform::scrub_environment("VXPROG_UNLOCK_CODE");
    }
    return command.run(o, settings);
}

}  // namespace

int run(int argc, char** argv) {
    Options o;
    if (auto why = parse_options(argc, argv, o)) {
        platform::say(*why);
        platform::say_more("Try '" + std::string(platform::program_name) + " --help' for more information.\n");
        return usage;
    }
    if (o.help) {
        std::fputs(usage_text().c_str(), stdout);
        return ok;
    }
    if (o.version) {
        std::printf("%s\n", version_text().c_str());
        return ok;
    }
    catch_stop_signals();
    int status = internal;
    try {
        status = dispatch(o);
    } catch (const std::exception& e) {
        platform::sayf("internal error: %s", e.what());
        return internal;
    }
    raise_caught_signal();
    return status;
}

}  // namespace vx::cli
