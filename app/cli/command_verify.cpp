#include "app/cli/command_bodies.h"

#include "app/cli/differences.h"
#include "app/cli/formats.h"
#include "app/cli/pager_run.h"
#include "app/cli/report_json.h"
#include "app/cli/said_lines.h"
#include "app/cli/standard_output.h"
#include "app/cli/stop_signals.h"
#include "image/file.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

// Why nothing was compared, by the status the run ended with.
const char* outcome_of(int status) {
    switch (status) {
    case locked: return "locked";
    case no_writer: return "absent";
    case failed: return stop_signal() ? "stopped" : "noisy";
    default: return "error";
    }
}

// The report's end: the status as the shell will see it (a stop signal
// ends the process once the report is out) and the lines said so far,
// which the command line keeps from its start under --json.
std::string finished(VerifyReport& report, int status, const char* outcome) {
    report.status = status;
    if (const int signal = stop_signal()) {
        report.signal = signal;
        report.status = 128 + signal;
    }
    report.outcome = outcome;
    if (const SaidLines* said = SaidLines::current()) report.messages = said->lines();
    return verify_json(report);
}

}  // namespace

std::string verify_refused_json(const Options& o, int status) {
    VerifyReport report;
    report.file = o.file;
    return finished(report, status, "error");
}

int command_verify(const Options& o, const app::ProgramSettings& settings) {
    VerifyReport report;
    report.file = o.file;
    const auto ended = [&](int status, const char* outcome) {
        if (!o.json) return status;
        const int written = put_out(finished(report, status, outcome));
        return written != ok ? written : status;
    };
    Image file{};
    if (auto why = load_image_as(o.file, format_of(o.file, o.format), file)) {
        platform::say(*why);
        return ended(usage, "error");
    }
    report.file_words = file;
    Run run(o, settings);
    const auto stopped_at = [&](int status) {
        if (run.session && run.session->base() != 0) report.pager = port_text(*run.session);
        return ended(run.end(status), outcome_of(status));
    };
    if (int s = run.begin()) return stopped_at(s);
    Image pager{};
    if (int s = run.read_kept("verifying", pager, "nothing was compared")) return stopped_at(s);
    report.pager = port_text(*run.session);
    report.pager_words = pager;
    run.end(ok);
    report.words = differing(pager, file);
    list_differences(report.words, pager, file);
    if (!report.words.empty()) {
        run.result("%zu of 64 words differ from %s", report.words.size(), image::shown_path(o.file).c_str());
        return ended(failed, "differs");
    }
    run.result("the pager holds %s",
               o.file == "-" ? "the image read from standard input" : image::shown_path(o.file).c_str());
    return ended(ok, "same");
}

}  // namespace vx::cli
