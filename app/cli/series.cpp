#include "app/cli/series.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "app/cli/backup.h"
#include "app/cli/build_image.h"
#include "app/cli/decode.h"
#include "app/cli/formats.h"
#include "app/cli/progress.h"
#include "app/cli/series_jig.h"
#include "app/cli/series_log.h"
#include "app/cli/series_plan.h"
#include "image/file.h"
#include "app/cli/standard_output.h"
#include "app/cli/series_table.h"
#include "app/cli/session.h"
#include "app/cli/status.h"
#include "app/cli/stop_signals.h"
#include "eeprom/eeprom.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

using platform::say;
using platform::sayf;

const char letters[] = "ABCD";

// What became of one pager.
struct Done {
    std::string outcome = "written";
    std::string backup;
    std::string note;  // what failed, for the log
    int words = 0;
    int status = ok;       // the series' status when it stops here
    // Nothing written and the series ends here, with no row for it: a stop
    // signal came before the first WRITE, or the log could not be written.
    bool stopped = false;
};

// The bell of the terminal the operator looks at, once or three times;
// nothing when standard error goes elsewhere.
void ring(int times) {
    if (!::isatty(STDERR_FILENO)) return;
    for (int k = 0; k < times; ++k) {
        if (k) {
            // Three bells at once sound as one.
            const timespec t{0, 250'000'000L};
            ::nanosleep(&t, nullptr);
        }
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

// Positions in order as runs: "1 to 3, 5 and 7".
std::string positions(const std::vector<int>& ks) {
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < ks.size();) {
        std::size_t j = i;
        while (j + 1 < ks.size() && ks[j + 1] == ks[j] + 1) ++j;
        runs.push_back(std::to_string(ks[i]) + (j > i ? " to " + std::to_string(ks[j]) : ""));
        i = j + 1;
    }
    std::string text = runs.front();
    for (std::size_t r = 1; r < runs.size(); ++r) text += (r + 1 == runs.size() ? " and " : ", ") + runs[r];
    return text;
}

class Series {
public:
    Series(const Options& o, const SeriesPlan& plan, Session& session, SeriesLog& log)
        : o_(o), plan_(plan), session_(session), log_(log), progress_(o.quiet) {}

    // Every pager of pending in turn; returns the status of the series.
    int run(const std::vector<int>& pending, int written_before);

private:
    bool read_pass(const char* what, Image& image, bool interruptible, bool& stopped);
    bool lock_check(int k, Done& d);
    bool refuse_locked(int k, Done& d);
    bool backup_read(int k, Image& image, Done& d);
    void pager(int k, Done& d);
    LogRow row_of(int k) const;
    void summary();

    const Options& o_;
    const SeriesPlan& plan_;
    Session& session_;
    SeriesLog& log_;
    Progress progress_;
    int written_ = 0, failed_ = 0, written_before_ = 0, words_ = 0;
    int unlogged_ = 0;  // written in this run, and no row in the log says so
    bool log_failed_ = false;
    double pager_start_ = 0;  // the current pager found in the jig
    std::vector<int> done_;  // the pagers written in this run
    double t0_ = 0;
    // The backup's first read of word 19 at or near the lock marker.
    std::optional<std::uint16_t> backup_lock_read_;
};

// One pass over all 64 words. False when no chip answered or a stop signal
// cut it short (stopped then).
bool Series::read_pass(const char* what, Image& image, bool interruptible, bool& stopped) {
    progress_.begin(what, image_words);
    const bool whole = session_.read_words(0, image_words, image, [&](int done) {
        progress_.update(done);
        return !(interruptible && stop_signal());
    });
    progress_.end();
    stopped = !whole;
    return whole && session_.chip_answered();
}

// False, always: the pager is not written.
bool Series::refuse_locked(int k, Done& d) {
    sayf("pager %d is locked (word 19 is 0x5AA5): nothing written; give --unlock with VXPROG_UNLOCK_CODE set to "
         "write locked pagers",
         k);
    d.outcome = "locked";
    d.note = "word 19 holds the lock marker 0x5AA5";
    d.status = failed;
    return false;
}

// Word 19 read twice: a pager is unlocked only when both reads agree and
// neither holds the marker nor a word within two bits of it, so that a bit
// misread never opens a lock.
bool Series::lock_check(int k, Done& d) {
    const bool marked = session_.locked();
    if (!session_.chip_answered()) {
        const std::string what = "reading the lock of pager " + std::to_string(k);
        const bool flipped = session_.dummy_flipped();
        d.outcome = flipped ? "read-failed" : "no-chip";
        d.note = flipped ? "a dummy bit of the lock check read 1, but not when read again" : "no chip answered the lock check";
        d.status = session_.say_no_chip(what.c_str(), "nothing written");
        return false;
    }
    if (!marked && session_.lock_near()) {
        if (o_.unlock) return true;
        sayf("word 19 of pager %d read %s, then %s: within two bits of the lock marker 0x5AA5, a lock misread on a "
             "noisy link (check the jig, the cable and the supply); nothing written; give --unlock with "
             "VXPROG_UNLOCK_CODE set to write locked pagers",
             k, hex4(session_.lock_first()).c_str(), hex4(session_.lock_second()).c_str());
        d.outcome = "locked";
        d.note = "word 19 read " + hex4(session_.lock_first()) + ", then " + hex4(session_.lock_second()) +
                 ", within two bits of the lock marker";
        d.status = failed;
        return false;
    }
    if (session_.lock_unsure()) {
        sayf("word 19 of pager %d read %s, then %s: the link is noisy (check the jig, the cable and the supply); "
             "nothing written",
             k, hex4(session_.lock_first()).c_str(), hex4(session_.lock_second()).c_str());
        d.outcome = "read-failed";
        d.note = "word 19 read " + hex4(session_.lock_first()) + ", then " + hex4(session_.lock_second());
        d.status = failed;
        return false;
    }
    return !(marked && !o_.unlock) || refuse_locked(k, d);
}

// The backup: two passes that agree, a third READ settling a word where
// they differ.
bool Series::backup_read(int k, Image& image, Done& d) {
    constexpr int passes = Session::agreed_passes * image_words;
    progress_.begin("backing up", passes);
    const Session::AgreedRead r = session_.read_agreed(image, [&](int done) {
        progress_.update(std::min(done, passes));
        return !stop_signal();
    });
    progress_.end();
    backup_lock_read_ = r.lock_read;
    using End = Session::AgreedRead::End;
    switch (r.end) {
    case End::agreed: return true;
    case End::stopped:
        d.stopped = true;
        d.outcome = "stopped";
        return false;
    case End::no_chip:
        d.outcome = "no-chip";
        d.note = "no chip answered the backup's reads";
        break;
    case End::noisy:
        d.outcome = "read-failed";
        d.note = "a dummy bit of the backup read 1, but not when read again";
        break;
    case End::unsure:
        d.outcome = "read-failed";
        d.note = "the reads of " + std::to_string(r.disputed.size()) + " words of the backup never agreed";
        break;
    case End::do_low:
        d.outcome = "do-low";
        d.note = "every word read 0x0000 and DO rests low with CS low";
        break;
    }
    const std::string what = "backing up pager " + std::to_string(k);
    d.status = session_.say_unagreed(r, what.c_str(), "nothing written");
    return false;
}

void Series::pager(int k, Done& d) {
    // The session's no-chip flag and DO's rest belong to the pager before.
    session_.new_pager();
    Image before{};
    if (!lock_check(k, d) || !backup_read(k, before, d)) return;
    // The backup's own reads of word 19 as well: a pager that both lock
    // reads misread the same way stays shut when any of them is at or
    // near the marker.
    if (backup_lock_read_ && !o_.unlock) {
        sayf("word 19 of pager %d read %s while backing up, though the lock check read %s and %s: a lock, and the "
             "link is noisy (check the jig, the cable and the supply); nothing written; give --unlock with "
             "VXPROG_UNLOCK_CODE set to write locked pagers",
             k, hex4(*backup_lock_read_).c_str(), hex4(session_.lock_first()).c_str(),
             hex4(session_.lock_second()).c_str());
        d.outcome = "locked";
        d.note = "word 19 read " + hex4(*backup_lock_read_) + " while backing up";
        d.status = failed;
        return;
    }
    if (!o_.force)
        for (int s = 0; s < 4; ++s) {
            const std::uint32_t held = address_of(before[2 * s], before[2 * s + 1]);
            int letter = 0;
            const int other = plan_.pager_of(held, letter);
            if (other == 0 || other == k) continue;
            sayf("the pager holds address %c %u, address %c of pager %d of this series: it may have been written "
                 "already; nothing written (put in another pager, or give --force)",
                 letters[s], static_cast<unsigned>(held), letters[letter], other);
            d.outcome = "holds-address";
            d.note = "holds address " + std::string(1, letters[s]) + " " + std::to_string(held) + ", address " +
                     letters[letter] + " of pager " + std::to_string(other);
            d.status = failed;
            return;
        }
    if (auto why = save_backup(before, d.backup)) {
        sayf("%s; nothing was written to pager %d", why->c_str(), k);
        d.backup.clear();
        d.outcome = "backup-failed";
        d.note = *why;
        d.status = usage;
        return;
    }
    // The backup is in the log before the first WRITE: a run that ends in
    // the write leaves this row, the last of its pager, naming the pager as
    // it was.
    LogRow begun = row_of(k);
    begun.outcome = "writing";
    begun.words = "0";
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", session_.seconds() - pager_start_);
    begun.seconds = t;
    begun.backup = d.backup;
    if (auto why = log_.append(begun)) {
        sayf("%s; nothing was written to pager %d (its backup is %s)", why->c_str(), k, d.backup.c_str());
        log_failed_ = true;
        d.stopped = true;
        return;
    }
    const Image image = plan_.image_for(k, before);
    std::vector<int> change;
    for (int n = 0; n < image_words; ++n)
        if (before[n] != image[n]) change.push_back(n);
    // From the first WRITE on, the pager is written and read back to the
    // end whatever signal comes.
    int timed_out = -1;
    if (!change.empty()) {
        session_.enable_writes();
        progress_.begin("writing", static_cast<int>(change.size()));
        for (int n : change) {
            if (!session_.write_word(n, image[n])) {
                timed_out = n;
                break;
            }
            progress_.update(++d.words);
        }
        progress_.end();
        // A chip whose poll ran out may still be in its write cycle and
        // ignores a command until it ends: EWDS waits out the longest one.
        if (timed_out >= 0) session_.wait_ms(10);
        session_.disable_writes();
    }
    Image after{};
    bool stopped = false;
    if (!read_pass("reading back", after, false, stopped)) {
        if (session_.dummy_flipped()) {
            const std::string what = "reading pager " + std::to_string(k) + " back";
            session_.say_no_chip(what.c_str(), "the write is not proven");
            d.outcome = "read-failed";
            d.note = "a dummy bit of the read-back read 1, but not when read again";
        } else {
            sayf("no chip answered while reading pager %d back: it may have been pulled out", k);
            d.outcome = "no-chip";
            d.note = "no chip answered the read-back";
        }
        d.status = failed;
        return;
    }
    std::vector<int> wrong;
    for (int n = 0; n < image_words; ++n)
        if (after[n] != image[n]) wrong.push_back(n);
    for (int n : wrong) sayf("word %d: pager %s, image %s", n, hex4(after[n]).c_str(), hex4(image[n]).c_str());
    if (timed_out >= 0) {
        sayf("the pager did not finish writing word %d (the ready poll ran out); the write stopped there", timed_out);
        d.outcome = "write-failed";
        d.note = "the ready poll ran out at word " + std::to_string(timed_out);
        d.status = failed;
    } else if (!wrong.empty()) {
        sayf("%zu of 64 words differ after the write", wrong.size());
        d.outcome = "write-failed";
        d.note = std::to_string(wrong.size()) + " words differ after the write, the first word " +
                 std::to_string(wrong.front());
        d.status = failed;
    }
}

LogRow Series::row_of(int k) const {
    LogRow row;
    row.time = utc_now();
    row.position = std::to_string(k);
    const Addresses a = plan_.addresses(k);
    for (int s = 0; s < 4; ++s) row.address[s] = std::to_string(a[s]);
    return row;
}

void Series::summary() {
    const double seconds = session_.seconds() - t0_;
    std::string range;
    if (!done_.empty() && !plan_.record().plan_crc.empty())
        range = "; the plan's pagers " + positions(done_);
    else if (!done_.empty())
        range = "; address A " + std::to_string(plan_.addresses(done_.front())[0]) + " to " +
                std::to_string(plan_.addresses(done_.back())[0]);
    // The series' pagers written as the log shows them, which --resume goes by.
    const int all_written = written_before_ + written_ - unlogged_;
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", seconds);
    const std::string counts = std::to_string(written_) + " written, " + std::to_string(failed_) +
                               " failed in this run, " + std::to_string(plan_.passed_over()) + " passed over; " +
                               std::to_string(all_written) + " of the series' " + std::to_string(plan_.count()) +
                               " pagers written" + (unlogged_ ? " as the log shows" : "") + range;
    sayf("series: %s; %s s", counts.c_str(), t);
    if (!log_failed_) {
        LogRow row;
        row.time = utc_now();
        row.outcome = "summary";
        row.words = std::to_string(words_);
        row.seconds = t;
        row.note = counts;
        if (auto why = log_.append(row)) {
            say(*why);
            log_failed_ = true;
        }
    }
    if (all_written < plan_.count())
        sayf("%sgo on with the same options and --resume %s", log_failed_ ? "once the log can be written, " : "",
             image::shown_path(log_.path()).c_str());
}

int Series::run(const std::vector<int>& pending, int written_before) {
    written_before_ = written_before;
    t0_ = session_.seconds();
    int status = ok;
    for (std::size_t at = 0; at < pending.size(); ++at) {
        const int k = pending[at];
        const Addresses a = plan_.addresses(k);
        sayf("put pager %d of %d in the jig (address A %u)", k, plan_.count(), static_cast<unsigned>(a[0]));
        if (!wait_for_jig(session_, true)) break;
        const double start = pager_start_ = session_.seconds();
        Done d;
        pager(k, d);
        if (log_failed_) status = usage;
        if (d.stopped) break;
        const double took = session_.seconds() - start;
        LogRow row = row_of(k);
        row.backup = d.backup;
        row.outcome = d.outcome;
        row.note = d.note;
        row.words = std::to_string(d.words);
        char t[32];
        std::snprintf(t, sizeof t, "%.1f", took);
        row.seconds = t;
        words_ += d.words;
        const bool last = at + 1 == pending.size();
        if (auto why = log_.append(row)) {
            say(*why);
            log_failed_ = true;
            if (d.outcome == "written") {
                // The log ends with the pager's "writing" row: --resume takes
                // it for a write that never ended and asks for it again.
                sayf("pager %d of %d is written, and its row is not in the log: the log shows its write as never "
                     "ended, and --resume asks for it again (this pager put back is written in 0 words); the series "
                     "stops here",
                     k, plan_.count());
                ++written_, ++unlogged_, done_.push_back(k);
            } else {
                sayf("pager %d of %d is not written (%s), and its row is not in the log; the series stops here", k,
                     plan_.count(), d.outcome.c_str());
                ++failed_;
            }
            status = usage;
            break;
        }
        if (d.outcome == "written") {
            ++written_;
            done_.push_back(k);
            sayf("pager %d of %d written (address A %u, %d words) in %.1f s%s", k, plan_.count(),
                 static_cast<unsigned>(a[0]), d.words, took, last ? "" : "; take it out of the jig");
            ring(1);
        } else {
            ++failed_;
            const bool goes_on = o_.series.keep_going && d.status != usage;
            sayf("pager %d of %d not written (%s)%s", k, plan_.count(), d.outcome.c_str(),
                 goes_on && !last ? "; take it out of the jig, the series goes on"
                 : goes_on       ? ""
                                 : "; the series stops here");
            ring(3);
            status = d.status == usage ? usage : failed;
            if (!goes_on) break;
        }
        if (stop_signal() || last) break;
        if (!wait_for_jig(session_, false)) break;
    }
    if (stop_signal()) status = 128 + stop_signal();
    else if (status == ok && written_before_ + written_ < plan_.count()) status = failed;
    summary();
    return status;
}
}  // namespace

int command_series(const Options& o, const app::ProgramSettings& settings) {
    const SeriesOptions& so = o.series;
    if (o.json && !o.dry_run) {
        say("--json goes with series -n, the dry run: a series' own report is its log");
        return usage;
    }
    if (so.log && so.resume) {
        say("give --log FILE for a new series or --resume FILE to go on with one, not both");
        return usage;
    }
    if (!so.log && !so.resume && !o.dry_run) {
        say("series needs --log FILE (or --resume FILE): the log records which pager got which addresses");
        return usage;
    }
    if (so.plan && (so.count || so.until || so.step[0] || so.step[1] || so.step[2] || so.step[3])) {
        say("--plan lists the pagers and their addresses: give no --count, --until or --address-a-step ... with it");
        return usage;
    }
    if (o.unlock && !settings.system.unlock_code) {
        say("--unlock takes the code from VXPROG_UNLOCK_CODE, which is not set");
        return usage;
    }
    ImageValues values = o.image;
    if (o.from) {
        Image from{};
        if (auto why = load_image_as(*o.from, format_of(*o.from, o.format), from)) {
            sayf("--from: %s", why->c_str());
            return usage;
        }
        values.from = from;
    }
    Image template_image{};
    if (auto why = build_image(values, template_image)) {
        say(*why);
        return usage;
    }
    SeriesPlan plan;
    std::vector<std::string> notes;
    if (so.plan) {
        PlanFile file;
        if (auto why = read_plan(*so.plan, file)) {
            say(*why);
            return usage;
        }
        if (auto why = SeriesPlan::make(values, template_image, file, plan)) {
            say(*why);
            return usage;
        }
    } else if (auto why = SeriesPlan::make(template_image, so, plan, notes)) {
        say(*why);
        return usage;
    }
    for (const std::string& note : notes) say(note);

    LogState state;
    if (o.dry_run) {
        if (so.log && ::access(so.log->c_str(), F_OK) == 0) {
            sayf("the series log '%s' exists, and a run would refuse it: give --resume %s to go on with it, or a "
                 "new name",
                 image::shown_path(*so.log).c_str(), image::shown_path(*so.log).c_str());
            return usage;
        }
        if (so.resume) {
            if (auto why = SeriesLog::check(*so.resume, plan, state)) {
                say(*why);
                return usage;
            }
        }
    }
    SeriesLog log;
    if (!o.dry_run)
        if (auto why = so.resume ? log.resume(*so.resume, plan, state) : log.create(*so.log, plan)) {
            say(*why);
            return usage;
        }
    std::vector<int> pending;
    for (int k = 1; k <= plan.count(); ++k)
        if (!state.written.count(k)) pending.push_back(k);
    for (const auto& [k, torn] : state.torn)
        if (!state.written.count(k))
            sayf("pager %d's write never ended (line %zu of the log): it may hold part of its new words, and its "
                 "backup %s holds it as it was; %s",
                 k, torn.line, torn.backup.c_str(), o.dry_run ? "a run asks for it again" : "it is asked for again");
    if (o.dry_run) {
        const std::vector<SeriesRow> rows = series_rows(plan, pending);
        if (int s = put_out(o.json ? series_json(plan, rows) : series_csv(plan, rows))) return s;
        sayf("dry run: %zu of the series' %d pagers worked out and checked%s; no pager read, nothing written",
             pending.size(), plan.count(), state.written.empty() ? "" : " (the others are written)");
        return ok;
    }
    if (pending.empty()) {
        sayf("every pager of the series in %s is written; nothing to do", image::shown_path(log.path()).c_str());
        return ok;
    }
    if (!state.written.empty())
        sayf("%zu of %d pagers of the series are written; going on with pager %d", state.written.size(), plan.count(),
             pending.front());

    std::string error;
    std::unique_ptr<Session> session = Session::open(settings, error);
    if (!session) {
        say(error);
        return usage;
    }
    if (!session->start()) {
        session->say_no_writer();
        return no_writer;
    }
    Series series(o, plan, *session, log);
    const int status = series.run(pending, static_cast<int>(state.written.size()));
    session->finish();
    session->report();
    return status;
}

}  // namespace vx::cli
