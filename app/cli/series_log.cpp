#include "app/cli/series_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "app/cli/csv.h"
#include "image/file.h"

namespace vx::cli {
namespace {

enum Column { position, address_a, outcome = 5, words_written, seconds, time, backup, note, template_crc, plan_crc,
              step_a, pagers = step_a + 4, columns };
const std::vector<std::string> header = {"position",  "address_a", "address_b",     "address_c",  "address_d",
                                         "outcome",   "words_written", "seconds",   "time",       "backup",
                                         "note",      "template_crc32", "plan_crc32", "step_a",     "step_b",
                                         "step_c",    "step_d",    "pagers"};
const char* const outcomes[] = {"written",      "writing",       "locked",        "holds-address", "no-chip",
                                "read-failed",  "write-failed",  "backup-failed", "do-low",        "summary"};

bool write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string failure(const std::string& what, const std::string& path) {
    return what + " the series log '" + image::shown_path(path) + "': " + std::strerror(errno);
}

std::vector<std::string> record_fields(const SeriesPlan::Record& r) {
    return {r.template_crc, r.plan_crc, r.step[0], r.step[1], r.step[2], r.step[3], r.pagers};
}

std::string record_text(const std::vector<std::string>& f) {
    std::string text = "template CRC-32 " + f[0] + ", ";
    if (!f[1].empty()) text += "plan CRC-32 " + f[1];
    else text += "steps " + f[2] + "/" + f[3] + "/" + f[4] + "/" + f[5];
    return text + ", " + f[6] + " pagers";
}

// The log stays locked while this run holds it open: a second vxprog on the
// same log would give the same pending pager the same addresses.
std::optional<std::string> take(int fd, const std::string& path) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK)
            return "the series log '" + image::shown_path(path) +
                   "' is in use by another vxprog; nothing written (go on with --resume " + image::shown_path(path) +
                   " once that run has ended)";
        return failure("cannot lock", path);
    }
    return std::nullopt;
}

bool whole_number(const std::string& s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

bool decimal(const std::string& s) {
    const std::size_t point = s.find('.');
    return whole_number(s.substr(0, point)) && (point == std::string::npos || whole_number(s.substr(point + 1)));
}

}  // namespace

std::string log_header() {
    const std::string line = csv_line(header);
    return line.substr(0, line.size() - 2);
}

SeriesLog::~SeriesLog() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> SeriesLog::create(const std::string& path, const SeriesPlan& plan) {
    path_ = path;
    plan_ = &plan;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        if (errno == EEXIST)
            return "the series log '" + image::shown_path(path) + "' exists; give --resume " + image::shown_path(path) +
                   " to go on with it, or a new name";
        return failure("cannot create", path);
    }
    if (auto why = take(fd_, path)) return why;
    const std::string head = csv_line(header);
    if (!write_all(fd_, head) || ::fsync(fd_) != 0) {
        std::string why = failure("cannot write", path);
        ::unlink(path.c_str());
        return why + "; no log was made and nothing written";
    }
    size_ = static_cast<long long>(head.size());
    return std::nullopt;
}

std::optional<std::string> SeriesLog::check(const std::string& path, const SeriesPlan& plan, LogState& state) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure("cannot open", path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return failure("cannot read", path);
    return check_text(path, text, plan, state);
}

std::optional<std::string> SeriesLog::check_text(const std::string& path, const std::string& text,
                                                 const SeriesPlan& plan, LogState& state) {
    const std::string at = "--resume " + image::shown_path(path) + ": ";
    if (text.rfind("# vxprog series;", 0) == 0)
        return at + "a log of an earlier vxprog, whose first line is '# vxprog series; ...' and not the header; "
                    "this one does not go on with it: finish that series with the vxprog that began it, or start "
                    "the pagers that it does not show as written as a new series with --log";
    std::vector<CsvRecord> records;
    std::size_t bad = 0;
    if (!parse_csv(text, ',', records, bad)) return at + "line " + std::to_string(bad) + " is not a CSV row";
    if (records.empty() || records[0].fields != header)
        return at + "line 1 is not the header of a series log (" + log_header() + ")";
    const std::vector<std::string> ours = record_fields(plan.record());
    std::map<int, std::size_t> written_at;  // the line of each pager's "written" row
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& rec = records[r];
        const auto& f = rec.fields;
        const std::string line = at + "line " + std::to_string(rec.line);
        if (!rec.ended) {
            const std::string cut = line + " is cut short (it has no line end): a run ended while writing it, or an "
                                           "editor dropped its line end. ";
            if (f.size() == header.size() && f[outcome] == "summary")
                return cut + "It is a run's summary and names no pager: remove that line or end it, and give "
                             "--resume again";
            return cut + "Remove that line (a pager it was about is asked for again) and give --resume again";
        }
        if (f.size() != header.size())
            return line + " has " + std::to_string(f.size()) + " fields, not " + std::to_string(header.size());
        const std::vector<std::string> theirs(f.begin() + template_crc, f.end());
        if (theirs != ours) {
            if (theirs[0] == ours[0] && !theirs[1].empty() && !ours[1].empty() && theirs[6] == ours[6])
                return line + " records the plan with CRC-32 " + theirs[1] + ", and the plan is now " + ours[1] +
                       ": the plan changed since the series began; give the plan as it was, or begin a new log";
            return line + " is of another series or template: it records " + record_text(theirs) +
                   ", and these options give " + record_text(ours) +
                   "; give the options, the template and the plan of the log's series";
        }
        bool known = false;
        for (const char* o : outcomes) known = known || f[outcome] == o;
        if (!known) return line + ": the outcome '" + f[outcome] + "' is none a series writes";
        if (!whole_number(f[words_written]) || !decimal(f[seconds]))
            return line + ": words_written '" + f[words_written] + "' or seconds '" + f[seconds] +
                   "' is not a number";
        if (f[outcome] == "summary") {
            for (int c = position; c <= address_a + 3; ++c)
                if (!f[c].empty()) return line + ": a summary row with '" + f[c] + "' in " + header[c];
            continue;
        }
        if (!whole_number(f[position]) || std::stol(f[position]) < 1 || std::stol(f[position]) > plan.count())
            return line + ": position '" + f[position] + "' is not a pager of this series (1 to " +
                   std::to_string(plan.count()) + ")";
        const int k = static_cast<int>(std::stol(f[position]));
        const Addresses a = plan.addresses(k);
        for (int s = 0; s < 4; ++s)
            if (f[address_a + s] != std::to_string(a[s]))
                return line + ": pager " + std::to_string(k) + " has address " + static_cast<char>('A' + s) + " '" +
                       f[address_a + s] + "', and in this series " + std::to_string(a[s]);
        state.torn.erase(k);
        const auto was = written_at.find(k);
        if (f[outcome] == "writing" && was != written_at.end())
            return line + ": pager " + std::to_string(k) + " is being written, and line " +
                   std::to_string(was->second) + " shows it written; each pager is written once";
        if (f[outcome] == "writing") {
            state.torn[k] = {rec.line, f[backup]};
        } else if (f[outcome] == "written" && !state.written.insert(k).second) {
            return line + ": pager " + std::to_string(k) + " is written a second time (line " +
                   std::to_string(was->second) + " shows it written); each pager is written once";
        } else if (f[outcome] == "written") {
            written_at[k] = rec.line;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SeriesLog::resume(const std::string& path, const SeriesPlan& plan, LogState& state) {
    path_ = path;
    plan_ = &plan;
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return failure("cannot open", path);
    if (auto why = take(fd_, path)) return why;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure("cannot read", path);
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    size_ = static_cast<long long>(text.size());
    return check_text(path, text, plan, state);
}

std::optional<std::string> SeriesLog::append(const LogRow& row) {
    std::vector<std::string> fields = {row.position, row.address[0], row.address[1], row.address[2], row.address[3],
                                       row.outcome,  row.words,      row.seconds,    row.time,       row.backup,
                                       row.note};
    for (const std::string& f : record_fields(plan_->record())) fields.push_back(f);
    const std::string line = csv_line(fields);
    if (write_all(fd_, line) && ::fsync(fd_) == 0) {
        size_ += static_cast<long long>(line.size());
        return std::nullopt;
    }
    const std::string why = failure("cannot write", path_);
    // What reached the file of the row is cut off again, so that the log
    // ends with its last whole row.
    if (::ftruncate(fd_, static_cast<off_t>(size_)) == 0 && ::fsync(fd_) == 0)
        return why + "; the row was taken back, the log ends with the row before it";
    return why + "; the row could not be taken back (" + std::strerror(errno) +
           "): remove the log's last line if it is cut short, before --resume";
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

}  // namespace vx::cli
