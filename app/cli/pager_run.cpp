#include "app/cli/pager_run.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "app/cli/decode.h"
#include "app/cli/prompt.h"
#include "app/cli/stop_signals.h"
#include "eeprom/eeprom.h"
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

void Run::result(const char* format, ...) {
    if (o.quiet) return;
    std::va_list args;
    va_start(args, format);
    const std::string text = platform::vformat(format, args);
    va_end(args);
    platform::sayf("%s in %.1f s", text.c_str(), session ? session->seconds() : 0.0);
}

int Run::begin(bool writing) {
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
    if (!session->chip_answered()) return session->say_no_chip("", "nothing was read or written");
    const bool near = !is_locked && session->lock_near();
    if (session->lock_unsure() && !near) {
        platform::sayf("word 19 read %s, then %s: the link is noisy (check the jig, the cable and the "
                       "supply); nothing was read or written",
                       hex4(session->lock_first()).c_str(), hex4(session->lock_second()).c_str());
        return failed;
    }
    if (!is_locked && !near) return ok;
    unlocked = o.unlock;
    if (o.unlock) return ok;  // the code of the settings, as typed
    if (near) {
        platform::sayf("word 19 read %s, then %s: within two bits of the lock marker 0x5AA5, a lock misread on "
                       "a noisy link (check the jig, the cable and the supply); nothing was %s; give "
                       "--unlock with VXPROG_UNLOCK_CODE set to %s it all the same",
                       hex4(session->lock_first()).c_str(), hex4(session->lock_second()).c_str(),
                       writing ? "written" : "read", writing ? "write" : "read");
        return failed;
    }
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
    unlocked = true;
    return ok;
}

int Run::read_all(const char* what, Image& image, bool interruptible) {
    progress.begin(what, image_words);
    const bool whole = session->read_words(0, image_words, image, [&](int done) {
        progress.update(done);
        return !(interruptible && stop_signal());
    });
    progress.end();
    if (!session->chip_answered()) return session->say_no_chip(what, "nothing was kept");
    return whole ? ok : failed;
}

int Run::read_kept(const char* what, Image& image, const char* nothing_kept) {
    constexpr int passes = Session::agreed_passes * image_words;
    progress.begin(what, passes);
    const Session::AgreedRead r = session->read_agreed(image, [&](int done) {
        progress.update(std::min(done, passes));
        return !stop_signal();
    });
    progress.end();
    kept_lock_read = r.lock_read;
    if (int s = session->say_unagreed(r, what, nothing_kept)) return s;
    return kept_lock_read ? lock_in_copy(*kept_lock_read, what, nothing_kept) : ok;
}

int Run::lock_in_copy(std::uint16_t word19, const char* what, const char* nothing_kept) {
    if (unlocked || !near_lock_marker(word19)) return ok;
    platform::sayf("word 19 read %s while %s, though the lock check read %s and %s: a lock, and the link is noisy "
                   "(check the jig, the cable and the supply); %s; give --unlock with VXPROG_UNLOCK_CODE set to "
                   "go on all the same",
                   hex4(word19).c_str(), what, hex4(session->lock_first()).c_str(),
                   hex4(session->lock_second()).c_str(), nothing_kept);
    return word19 == lock_marker ? locked_pager : failed;
}

int Run::end(int status) {
    if (session) {
        session->finish();
        session->report();
    }
    return status;
}

}  // namespace vx::cli
