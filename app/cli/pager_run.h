// The part that every command on the pager shares: opening the adapter,
// probing it, passing the lock, reading all the words and the result line.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/image_io.h"
#include "app/cli/options.h"
#include "app/cli/progress.h"
#include "app/cli/session.h"
#include "app/cli/status.h"
#include "app/program_settings.h"

namespace vx::cli {

// Where the ID writer answered: the base, and the device behind it over a
// cable or a GPIO header, as "the pager at ...".
std::string port_text(const Session& session);

// One command's run on the pager: the session, the progress, and the
// status it ends with.
struct Run {
    const Options& o;
    const app::ProgramSettings& settings;
    Progress progress;
    std::unique_ptr<Session> session;

    Run(const Options& options, const app::ProgramSettings& program)
        : o(options), settings(program), progress(options.quiet) {}

    // The result line, with the seconds since the session opened; nothing
    // under -q.
    void result(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The unlock code was given (--unlock) or typed and accepted.
    bool unlocked = false;
    // From the kept read: its first read of word 19 at or near the lock marker.
    std::optional<std::uint16_t> kept_lock_read;

    // Opens the adapter, probes it and passes the lock. ok, or the status
    // the command ends with (the message said). A read of word 19 within two
    // bits of the lock marker is taken for the marker.
    int begin(bool writing = false);
    // A copy's read of word 19 at or near the lock marker, where no code was
    // accepted: a lock both lock reads misread alike. ok, or the status (the
    // message said).
    int lock_in_copy(std::uint16_t word19, const char* what, const char* nothing_kept);
    // All 64 words; a stop signal ends it at a word's edge when interruptible.
    // ok, or the status the command ends with: failed when a signal stopped
    // it or the link is noisy, no_writer when a READ found no chip (its
    // dummy bit read 1, and again when read once more).
    int read_all(const char* what, Image& image, bool interruptible);
    // All 64 words as a copy that is kept (Session::read_agreed). ok, or the
    // status the command ends with, said with nothing_kept ("nothing was
    // written") at its end.
    int read_kept(const char* what, Image& image, const char* nothing_kept);
    // The end of every command that reached the pager.
    int end(int status);

    static constexpr int locked_pager = locked;
};

}  // namespace vx::cli
