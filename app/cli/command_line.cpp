#include "app/cli/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <vector>

#include "app/cli/backup.h"
#include "app/cli/build_image.h"
#include "app/cli/commands.h"
#include "app/cli/decode.h"
#include "app/cli/formats.h"
#include "app/cli/options.h"
#include "app/cli/progress.h"
#include "app/cli/prompt.h"
#include "app/cli/series.h"
#include "app/cli/session.h"
#include "app/cli/show.h"
#include "app/cli/status.h"
#include "app/cli/stop_signals.h"
#include "app/cli/version.h"
#include "eeprom/eeprom.h"
#include "platform/adapter.h"
#include "platform/process_guard.h"
#include "platform/sys/sys.h"
#include "platform/fd.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

void error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error_line(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = platform::vformat(format, args);
    va_end(args);
    platform::say(text);
}


// Where the ID writer answered: the base, and the device behind it over a
// cable or a GPIO header.
std::string at_text(const char* what, const Session& session) {
    char t[40];
    std::snprintf(t, sizeof t, "%s at 0x%X", what, session.base());
    const std::string device = session.device();
    return device.empty() ? t : t + (" on " + device);
}
std::string port_text(const Session& session) { return at_text("the pager", session); }
std::string writer_text(const Session& session) { return at_text("the ID writer", session); }

// One command's run on the pager: the session, the progress, and the
// status it ends with.
struct Run {
    const Options& o;
    const app::ProgramSettings& settings;
    Progress progress;
    std::unique_ptr<Session> session;

    Run(const Options& options, const app::ProgramSettings& program)
        : o(options), settings(program), progress(options.quiet) {}

    void result(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (o.quiet) return;
        std::va_list args;
        va_start(args, format);
        const std::string text = platform::vformat(format, args);
        va_end(args);
        platform::sayf("%s in %.1f s", text.c_str(), session ? session->seconds() : 0.0);
    }

    // Opens the adapter, probes it and passes the lock. ok, or the status
    // the command ends with (the message said).
    int begin() {
        if (o.unlock && !settings.system.unlock_code) {
            error_line("--unlock takes the code from VXPROG_UNLOCK_CODE, which is not set");
            return usage;
        }
        std::string error;
        session = Session::open(settings, error);
        if (!session) {
            error_line("%s", error.c_str());
            return usage;
        }
        if (!session->start()) {
            session->say_no_writer();
            return no_writer;
        }
        const bool is_locked = session->locked();
        if (!session->chip_answered()) {
            error_line("no chip answered on %s: check that the pager sits in the jig", writer_text(*session).c_str());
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
            error_line("the pager is locked: give --unlock with VXPROG_UNLOCK_CODE set, or run on a terminal to "
                       "be asked for the code");
            return locked_pager;
        }
        if (!session->unlock_code() || *typed != *session->unlock_code()) {
            error_line("the unlock code was refused");
            return locked_pager;
        }
        return ok;
    }

    // All 64 words; a stop signal ends it at a word's edge when interruptible.
    // ok, or the status the command ends with: failed when a signal stopped
    // it, no_writer when a READ found no chip (its dummy bit read 1).
    int read_all(const char* what, Image& image, bool interruptible) {
        progress.begin(what, image_words);
        const bool whole = session->read_words(0, image_words, image, [&](int done) {
            progress.update(done);
            return !(interruptible && stop_signal());
        });
        progress.end();
        if (!session->chip_answered()) {
            error_line("no chip answered on %s while %s: check that the pager sits in the jig",
                       writer_text(*session).c_str(), what);
            return no_writer;
        }
        return whole ? ok : failed;
    }

    // All 64 words as a copy that is kept: two passes that agree (a third
    // READ settles a word where they differ). ok, or the status the command
    // ends with, said with nothing_kept ("nothing was written") at its end.
    int read_kept(const char* what, Image& image, const char* nothing_kept) {
        progress.begin(what, 2 * image_words);
        const Session::AgreedRead r = session->read_agreed(image, [&](int done) {
            progress.update(std::min(done, 2 * image_words));
            return !stop_signal();
        });
        progress.end();
        return session->say_unagreed(r, what, nothing_kept);
    }

    // The end of every command that reached the pager.
    int end(int status) {
        if (session) {
            session->finish();
            session->report();
        }
        return status;
    }

    static constexpr int locked_pager = locked;
};

std::vector<int> differing(const Image& a, const Image& b) {
    std::vector<int> words;
    for (int n = 0; n < image_words; ++n)
        if (a[n] != b[n]) words.push_back(n);
    return words;
}

void list_differences(const std::vector<int>& words, const Image& pager, const Image& file) {
    for (int n : words)
        platform::sayf("word %d: pager %s, file %s", n, hex4(pager[n]).c_str(), hex4(file[n]).c_str());
}

// What a write would take without --force: an image this program wrote.
std::optional<std::string> image_check(const Image& image) {
    const Fields f = decode(image);
    if (f.marker != image_marker && f.marker != lock_marker)
        return "word 19 is " + hex4(f.marker) + ", neither the image marker 0xAAAA nor the lock marker 0x5AA5";
    if (f.checksum != f.sum)
        return "word 17 is " + hex4(f.checksum) + ", not the checksum " + hex4(f.sum) + " of words 0 to 16";
    if (!f.signature_ours) return "word 57 is " + hex4(f.signature) + ", not this program's signature";
    return std::nullopt;
}

// An output file is refused before anything is touched.
std::optional<std::string> output_check(const std::string& path, bool force) {
    if (auto why = output_refusal(path, force)) return why;
    if (path == "-") return std::nullopt;
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = ".";
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot write '" + path + "': its directory " + dir.string() + " is missing or not writable";
    // access() says yes to root everywhere; a file made and taken away
    // again tells whether one can be made there (not in /proc, not on a
    // read-only mount) before the pager is read for it.
    const std::string probe = (dir / (".vxprog-probe-" + std::to_string(::getpid()))).string();
    if (!platform::Fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)))
        return "cannot create '" + path + "': " + std::strerror(errno);
    ::unlink(probe.c_str());
    return std::nullopt;
}

int command_read(const Options& o, const app::ProgramSettings& settings) {
    if (auto why = output_check(o.file, o.force)) {
        error_line("%s", why->c_str());
        return usage;
    }
    Run run(o, settings);
    if (int s = run.begin()) return run.end(s);
    Image image{};
    if (int s = run.read_kept("reading", image, "nothing was kept")) return run.end(s);
    const std::string where = port_text(*run.session);
    run.end(ok);
    if (auto why = save_image_as(o.file, image, o.force, format_of(o.file, o.format))) {
        error_line("%s", why->c_str());
        return usage;
    }
    run.result("read 64 words from %s into %s", where.c_str(), o.file == "-" ? "standard output" : o.file.c_str());
    if (std::all_of(image.begin(), image.end(), [](std::uint16_t w) { return w == 0xFFFF; }))
        error_line("all 64 words read 0xFFFF: erased, or no pager");
    return ok;
}

int command_verify(const Options& o, const app::ProgramSettings& settings) {
    Image file{};
    if (auto why = load_image_as(o.file, format_of(o.file, o.format), file)) {
        error_line("%s", why->c_str());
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
        run.result("%zu of 64 words differ from %s", words.size(), o.file.c_str());
        return failed;
    }
    run.result("the pager holds %s", o.file == "-" ? "the image read from standard input" : o.file.c_str());
    return ok;
}

int command_write(const Options& o, const app::ProgramSettings& settings) {
    Image file{};
    if (auto why = load_image_as(o.file, format_of(o.file, o.format), file)) {
        error_line("%s", why->c_str());
        return usage;
    }
    if (!o.force)
        if (auto why = image_check(file)) {
            error_line("%s: %s; give --force to write it all the same", o.file.c_str(), why->c_str());
            return usage;
        }
    Run run(o, settings);
    if (int s = run.begin()) return run.end(s);
    Image before{};
    if (int s = run.read_kept("backing up", before, "nothing was written")) return run.end(s);
    if (!o.no_backup) {
        std::string path;
        if (auto why = save_backup(before, path)) {
            error_line("%s; nothing was written", why->c_str());
            return run.end(usage);
        }
        // A path that the system took: never longer than PATH_MAX.
        error_line("backup of the pager's words in %s", platform::shown_value(path, 4096).c_str());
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
    if (run.read_all("reading back", after, false) == no_writer) return run.end(no_writer);
    const std::vector<int> wrong = differing(after, file);
    list_differences(wrong, after, file);
    run.end(ok);
    if (timed_out >= 0) {
        error_line("the pager did not finish writing word %d (the ready poll ran out); the write stopped there", timed_out);
        return failed;
    }
    if (!wrong.empty()) {
        run.result("%zu of 64 words differ after the write", wrong.size());
        return failed;
    }
    if (change.empty())
        run.result("the pager already held %s: nothing written, all 64 words read back the same", o.file.c_str());
    else
        run.result("wrote %zu words of %s, all 64 read back the same", change.size(), o.file.c_str());
    return ok;
}

int command_show(const Options& o, const app::ProgramSettings& settings) {
    Image image{};
    std::string source = o.file;
    if (!o.file.empty()) {
        if (auto why = load_image_as(o.file, format_of(o.file, o.format), image)) {
            error_line("%s", why->c_str());
            return usage;
        }
        if (o.file == "-") source = "standard input";
    } else {
        Run run(o, settings);
        if (int s = run.begin()) return run.end(s);
        if (int s = run.read_all("reading", image, true)) return run.end(s);
        source = port_text(*run.session);
        run.end(ok);
    }
    const std::string text = o.json ? show_json(image, source) : show_text(image, source);
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? ok : usage;
}

int command_image(const Options& o, const app::ProgramSettings&) {
    if (auto why = output_check(o.file, o.force)) {
        error_line("%s", why->c_str());
        return usage;
    }
    ImageValues values = o.image;
    if (o.from) {
        Image from{};
        if (auto why = load_image_as(*o.from, format_of(*o.from, o.format), from)) {
            error_line("--from: %s", why->c_str());
            return usage;
        }
        // Only what a write would take without --force, unless forced here.
        if (!o.force)
            if (auto why = image_check(from)) {
                platform::sayf("--from %s: %s; give --force to take it all the same", o.from->c_str(), why->c_str());
                return usage;
            }
        values.from = from;
    }
    Image image{};
    if (auto why = build_image(values, image)) {
        error_line("%s", why->c_str());
        return usage;
    }
    if (auto why = save_image_as(o.file, image, o.force, format_of(o.file, o.format))) {
        error_line("%s", why->c_str());
        return usage;
    }
    if (!o.quiet) error_line("built the image %s", o.file == "-" ? "on standard output" : o.file.c_str());
    return ok;
}

int command_ports(const Options&, const app::ProgramSettings& settings) {
    for (const platform::AdapterRow* row : platform::adapter_rows()) {
        std::printf("%s: %s\n", row->name, row->description);
        if (row->has_survey) {
            platform::RealSys sys;
            platform::VirtualClock clock;
            platform::AdapterContext context{sys, clock};
            for (const std::string& line : settings.adapters.at(row)->survey(context))
                std::printf("  %s\n", line.c_str());
        }
        std::string error;
        std::unique_ptr<Session> session = Session::open(settings, error, row);
        if (!session) {
            std::printf("  cannot be opened: %s\n", error.c_str());
            continue;
        }
        if (session->start()) {
            const std::string device = session->device();
            std::printf("  the ID writer answers at 0x%X%s\n", session->base(),
                        device.empty() ? "" : (" on " + device).c_str());
        }
        else {
            std::printf("  no ID writer answers the probe\n");
            session->release_probed();
        }
        for (const std::string& line : session->facts()) std::printf("  %s\n", line.c_str());
        session->finish();
        for (const std::string& line : session->notes()) std::printf("  %s\n", line.c_str());
        if (stop_signal()) break;
    }
    return ok;
}

// One row a command; usage_text() lists them in this order.
const Command command_table[] = {
    {.name = "read",
     .file = FileArgument::needed,
     .dash = "standard output",
     .takes = takes_force | takes_unlock | takes_format,
     .adapter = OpensAdapter::always,
     .run = command_read,
     .help = "read all 64 words of the pager into FILE (- for standard output)"},
    {.name = "write",
     .file = FileArgument::needed,
     .dash = "standard input",
     .takes = takes_force | takes_dry_run | takes_no_backup | takes_unlock | takes_format,
     .adapter = OpensAdapter::always,
     .run = command_write,
     .help = "write FILE into the pager (- for standard input): back up the pager,\n"
             "write the words that differ, read all 64 back and compare"},
    {.name = "verify",
     .file = FileArgument::needed,
     .dash = "standard input",
     .takes = takes_unlock | takes_format,
     .adapter = OpensAdapter::always,
     .run = command_verify,
     .help = "compare the pager with FILE and list the words that differ"},
    {.name = "show",
     .file = FileArgument::optional,
     .dash = "standard input",
     .takes = takes_unlock | takes_json | takes_format,
     .adapter = OpensAdapter::without_file,
     .run = command_show,
     .help = "decode an image: FILE, or the pager when no FILE is given"},
    {.name = "image",
     .file = FileArgument::needed,
     .dash = "standard output",
     .takes = takes_force | takes_image_values | takes_format,
     .adapter = OpensAdapter::never,
     .run = command_image,
     .help = "build an image from the start settings and the values below"},
    {.name = "series",
     .file = FileArgument::none,
     .dash = "",
     .takes = takes_force | takes_unlock | takes_image_values | takes_format | takes_series,
     .adapter = OpensAdapter::always,
     .run = command_series,
     .help = "program a batch of pagers from one template, one after the other in\n"
             "the jig, each with its own addresses, backed up, verified and logged"},
    {.name = "ports",
     .file = FileArgument::none,
     .dash = "",
     .takes = 0,
     .adapter = OpensAdapter::always,
     .run = command_ports,
     .help = "list each adapter, what it finds, and whether the ID writer answers\n"
             "its probe there; the probe writes the data and control registers of\n"
             "each port as start-up does, and ends with the exit sequence"},
};

int dispatch(const Options& o) {
    const Command& command = *find_command(o.command);
    // A command that may reach the pager reads the settings once, and the
    // unlock code leaves the environment.
    app::ProgramSettings settings;
    if (command.adapter == OpensAdapter::always || (command.adapter == OpensAdapter::without_file && o.file.empty())) {
        if (auto why = app::read_program_settings([](const char* name) { return std::getenv(name); }, settings)) {
            error_line("%s", why->c_str());
            return usage;
        }
        platform::scrub_environment("VXPROG_UNLOCK_CODE");
    }
    return command.run(o, settings);
}

}  // namespace

std::span<const Command> commands() { return command_table; }

const Command* find_command(std::string_view name) {
    for (const Command& c : command_table)
        if (name == c.name) return &c;
    return nullptr;
}

int run(int argc, char** argv) {
    Options o;
    if (auto why = parse_options(argc, argv, o)) {
        error_line("%s", why->c_str());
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
        error_line("internal error: %s", e.what());
        return internal;
    }
    raise_caught_signal();
    return status;
}

}  // namespace vx::cli
