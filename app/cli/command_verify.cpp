#include "app/cli/command_bodies.h"

#include "app/cli/differences.h"
#include "app/cli/formats.h"
#include "app/cli/pager_run.h"
#include "image/file.h"
#include "platform/voice.h"

namespace vx::cli {

int command_verify(const Options& o, const app::ProgramSettings& settings) {
    Image file{};
    if (auto why = load_image_as(o.file, format_of(o.file, o.format), file)) {
        platform::say(*why);
        return usage;
    }
    Run run(o, settings);
    if (int s = run.begin()) return run.end(s);
    Image pager{};
    if (int s = run.read_kept("verifying", pager, "nothing was compared")) return run.end(s);
    run.end(ok);
    const std::vector<int> words = differing(pager, file);
    list_differences(words, pager, file);
    if (!words.empty()) {
        run.result("%zu of 64 words differ from %s", words.size(), image::shown_path(o.file).c_str());
        return failed;
    }
    run.result("the pager holds %s", o.file == "-" ? "the image read from standard input" : image::shown_path(o.file).c_str());
    return ok;
}

}  // namespace vx::cli
