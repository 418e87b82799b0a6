#include "app/cli/command_bodies.h"

#include "app/cli/backup.h"
#include "app/cli/decode.h"
#include "app/cli/differences.h"
#include "app/cli/file_checks.h"
#include "app/cli/formats.h"
#include "app/cli/pager_run.h"
#include "image/file.h"
#include "platform/voice.h"

namespace vx::cli {

int command_write(const Options& o, const app::ProgramSettings& settings) {
    Image file{};
    if (auto why = load_image_as(o.file, format_of(o.file, o.format), file)) {
        platform::say(*why);
        return usage;
    }
    if (!o.force)
        if (auto why = image_check(file)) {
            platform::sayf("%s: %s; give --force to write it all the same", image::shown_path(o.file).c_str(), why->c_str());
            return usage;
        }
    Run run(o, settings);
    if (int s = run.begin(true)) return run.end(s);
    Image before{};
    if (int s = run.read_kept(o.no_backup ? "reading" : "backing up", before, "nothing was written")) return run.end(s);
    if (!o.no_backup) {
        std::string path;
        if (auto why = save_backup(before, path)) {
            platform::sayf("%s; nothing was written", why->c_str());
            return run.end(usage);
        }
        // A path that the system took: never longer than PATH_MAX.
        platform::sayf("backup of the pager's words in %s", platform::shown_value(path, 4096).c_str());
    }
    const std::vector<int> change = differing(before, file);
    if (o.dry_run) {
        list_differences(change, before, file);
        run.result("%zu of 64 words would change; nothing written", change.size());
        return run.end(ok);
    }
    // From the first WRITE on, the write and its read-back run to the end.
    int timed_out = -1;
    if (!change.empty()) {
        run.session->enable_writes();
        run.progress.begin("writing", static_cast<int>(change.size()));
        int done = 0;
        for (int n : change) {
            if (!run.session->write_word(n, file[n])) {
                timed_out = n;
                break;
            }
            run.progress.update(++done);
        }
        run.progress.end();
        // A chip whose poll ran out may still be in its write cycle, and
        // ignores every command until it ends, a READ too (its words would
        // read as the busy level). The datasheets allow a cycle of 10 ms at
        // most; a slow or failing chip gets 1 s more before EWDS and the
        // read-back.
        if (timed_out >= 0 && !run.session->wait_ready(1000)) {
            run.end(ok);
            platform::sayf("the pager did not finish writing word %d (the ready poll ran out), and the chip was "
                           "still busy after 1 s; the write stopped there and nothing was read back",
                           timed_out);
            return failed;
        }
        run.session->disable_writes();
    }
    Image after{};
    if (int s = run.read_all("reading back", after, false)) return run.end(s);
    // A word that differs is named only as four reads of it in a row agree:
    // one misread in the read-back says nothing of the pager.
    std::vector<int> wrong = differing(after, file);
    if (!wrong.empty()) {
        if (int s = run.session->say_unagreed(run.session->reread_words(wrong, after), "reading back", "nothing was kept"))
            return run.end(s);
        wrong = differing(after, file);
    }
    list_differences(wrong, after, file);
    run.end(ok);
    if (timed_out >= 0) {
        platform::sayf("the pager did not finish writing word %d (the ready poll ran out); the write stopped there", timed_out);
        return failed;
    }
    if (!wrong.empty()) {
        run.result("%zu of 64 words differ after the write", wrong.size());
        return failed;
    }
    if (change.empty())
        run.result("the pager already held %s: nothing written, all 64 words read back the same", image::shown_path(o.file).c_str());
    else
        run.result("wrote %zu words of %s, all 64 read back the same", change.size(), image::shown_path(o.file).c_str());
    return ok;
}

}  // namespace vx::cli
