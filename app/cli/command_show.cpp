#include "app/cli/command_bodies.h"

#include <cstdio>

#include "app/cli/formats.h"
#include "app/cli/pager_run.h"
#include "app/cli/show.h"
#include "app/cli/standard_output.h"
#include "image/file.h"
#include "platform/voice.h"

namespace vx::cli {

int command_show(const Options& o, const app::ProgramSettings& settings) {
    Image image{};
    std::string source = image::shown_path(o.file);
    if (!o.file.empty()) {
        if (auto why = load_image_as(o.file, format_of(o.file, o.format), image)) {
            platform::say(*why);
            return usage;
        }
        if (o.file == "-") source = "standard input";
    } else {
        Run run(o, settings);
        if (int s = run.begin()) return run.end(s);
        if (int s = run.read_all("reading", image, true)) return run.end(s);
        if (int s = run.lock_in_copy(image[19], "reading", "nothing was shown")) return run.end(s);
        source = port_text(*run.session);
        run.end(ok);
    }
    const std::string text = o.json ? show_json(image, source) : show_text(image, source);
    return put_out(text);
}

}  // namespace vx::cli
