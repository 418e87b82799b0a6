#include "app/cli/command_bodies.h"

#include "app/cli/build_image.h"
#include "app/cli/file_checks.h"
#include "app/cli/formats.h"
#include "app/cli/status.h"
#include "image/file.h"
#include "platform/voice.h"

namespace vx::cli {

int command_image(const Options& o, const app::ProgramSettings&) {
    if (auto why = output_check(o.file, o.force)) {
        platform::say(*why);
        return usage;
    }
    ImageValues values = o.image;
    if (o.from) {
        Image from{};
        if (auto why = load_image_as(*o.from, format_of(*o.from, o.format), from)) {
            platform::sayf("--from: %s", why->c_str());
            return usage;
        }
        // Only what a write would take without --force, unless forced here.
        if (!o.force)
            if (auto why = image_check(from)) {
                platform::sayf("--from %s: %s; give --force to take it all the same", image::shown_path(*o.from).c_str(), why->c_str());
                return usage;
            }
        values.from = from;
    }
    Image image{};
    if (auto why = build_image(values, image)) {
        platform::say(*why);
        return usage;
    }
    if (auto why = save_image_as(o.file, image, o.force, format_of(o.file, o.format))) {
        platform::say(*why);
        return usage;
    }
    if (!o.quiet) platform::sayf("built the image %s", o.file == "-" ? "on standard output" : image::shown_path(o.file).c_str());
    return ok;
}

}  // namespace vx::cli
