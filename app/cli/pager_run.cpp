#include "app/cli/pager_run.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "app/cli/decode.h"
#include "app/cli/prompt.h"
#include "app/cli/stop_signals.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

std::string at_text(const char* what, const Session& session) {
    char t[40];
    std::snprintf(t, sizeof t, "%s at 0x%X", what, session.base());
    const std::string device = session.device();
    return device.empty() ? t : t + (" on " + device);
}

}  // namespace

std::string port_text(const Session& session) { return at_text("the pager", session); }
std::string writer_text(const Session& session) { return at_text("the ID writer", session); }

void Run::result(const char* format, ...) {
    if (o.quiet) return;
    std::va_list args;
    va_start(args, format);
    const std::string text = platform::vformat(format, args);
    va_end(args);
    platform::sayf("%s in %.1f s", text.c_str(), session ? session->seconds() : 0.0);
}

int Run::begin() {
    if (o.unlock && !settings.system.unlock_code) {
        platform::say("--unlock takes the code from VXPROG_UNLOCK_CODE, which is not set");
        return usage;
    }
    std::string error;
    session = Session::open(settings, error);
    if (!session) {
        platform::say(error);
        return usage;
    }
    if (!session->start()) {
        session->say_no_writer();
        return no_writer;
    }
    const bool is_locked = session->locked();
    if (!session->chip_answered()) {
        platform::sayf("no chip answered on %s: check that the pager sits in the jig", writer_text(*session).c_str());
        return no_writer;
    }
    if (session->lock_unsure()) {
        platform::sayf("word 19 read %s, then %s: the link is noisy (check the jig, the cable and the "
                       "supply); nothing was read or written",
                       hex4(session->lock_first()).c_str(), hex4(session->lock_second()).c_str());
        return failed;
    }
    if (!is_locked) return ok;
    if (o.unlock) return ok;  // the code of the settings, as typed
    const std::optional<std::uint32_t> typed = ask_unlock_code();
    if (stop_signal()) {
        platform::say("stopped by a signal at the unlock prompt; nothing was read or written");
        return failed;
    }
    if (!typed) {
        platform::sayf("the pager is locked: give --unlock with VXPROG_UNLOCK_CODE set, or run on a terminal to "
                   "be asked for the code");
        return locked_pager;
    }
    if (!session->unlock_code() || *typed != *session->unlock_code()) {
        platform::say("the unlock code was refused");
        return locked_pager;
    }
    return ok;
}

int Run::read_all(const char* what, Image& image, bool interruptible) {
    progress.begin(what, image_words);
    const bool whole = session->read_words(0, image_words, image, [&](int done) {
        progress.update(done);
        return !(interruptible && stop_signal());
    });
    progress.end();
    if (!session->chip_answered()) {
        platform::sayf("no chip answered on %s while %s: check that the pager sits in the jig",
                   writer_text(*session).c_str(), what);
        return no_writer;
    }
    return whole ? ok : failed;
}

int Run::read_kept(const char* what, Image& image, const char* nothing_kept) {
    progress.begin(what, 2 * image_words);
    const Session::AgreedRead r = session->read_agreed(image, [&](int done) {
        progress.update(std::min(done, 2 * image_words));
        return !stop_signal();
    });
    progress.end();
    return session->say_unagreed(r, what, nothing_kept);
}

int Run::end(int status) {
    if (session) {
        session->finish();
        session->report();
    }
    return status;
}

}  // namespace vx::cli
