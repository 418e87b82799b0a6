#include "app/cli/command_bodies.h"

#include <algorithm>

#include "app/cli/file_checks.h"
#include "app/cli/formats.h"
#include "app/cli/pager_run.h"
#include "image/file.h"
#include "platform/voice.h"

namespace vx::cli {

int command_read(const Options& o, const app::ProgramSettings& settings) {
    if (auto why = output_check(o.file, o.force)) {
        platform::say(*why);
        return usage;
    }
    Run run(o, settings);
    if (int s = run.begin()) return run.end(s);
    Image image{};
    if (int s = run.read_kept("reading", image, "nothing was kept")) return run.end(s);
    const std::string where = port_text(*run.session);
    run.end(ok);
    if (auto why = save_image_as(o.file, image, o.force, format_of(o.file, o.format))) {
        platform::say(*why);
        return usage;
    }
    run.result("read 64 words from %s into %s", where.c_str(), o.file == "-" ? "standard output" : image::shown_path(o.file).c_str());
    if (std::all_of(image.begin(), image.end(), [](std::uint16_t w) { return w == 0xFFFF; }))
        platform::say("all 64 words read 0xFFFF: erased, or no pager");
    return ok;
}

}  // namespace vx::cli
