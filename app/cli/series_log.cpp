#include "app/cli/series_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>


namespace vx::cli {
namespace {

const std::vector<std::string> header = {"time",      "position",  "address_a", "address_b", "address_c",
                                         "address_d", "backup",    "outcome",   "words_written", "seconds"};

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
    return what + " the series log '" + path + "': " + std::strerror(errno);
}

}  // namespace

std::string csv_line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k) line += ',';
        const std::string& f = fields[k];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}

bool parse_csv(const std::string& text, std::vector<std::vector<std::string>>& records, std::size_t& bad_line) {
    records.clear();
    std::vector<std::string> fields(1);
    std::size_t line = 1;
    bool quoted = false, was_quoted = false, broken = false;
    for (std::size_t at = 0; at < text.size() && !broken; ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                fields.back() += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n') ++line;
                fields.back() += c;
            }
            continue;
        }
        if (c == '"') {
            if (!fields.back().empty() || was_quoted) broken = true;
            quoted = was_quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
            was_quoted = false;
        } else if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            records.push_back(fields);
            fields.assign(1, "");
            was_quoted = false;
            ++at;
            ++line;
        } else if (c == '\r' || c == '\n' || was_quoted) {
            broken = true;
        } else {
            fields.back() += c;
        }
    }
    // A record without its line end is one cut short.
    if (broken || quoted || fields.size() != 1 || !fields[0].empty()) {
        bad_line = line;
        return false;
    }
    return true;
}

SeriesLog::~SeriesLog() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> SeriesLog::create(const std::string& path, const std::string& head) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        if (errno == EEXIST)
            return "the series log '" + path + "' exists; give --resume " + path + " to go on with it, or a new name";
        return failure("cannot create", path);
    }
    if (!write_all(fd_, head + "\r\n" + csv_line(header)) || ::fsync(fd_) != 0) return failure("cannot write", path);
    return std::nullopt;
}

std::optional<std::string> SeriesLog::resume(const std::string& path, const std::string& head, std::set<int>& written) {
    path_ = path;
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return failure("cannot open", path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return failure("cannot read", path);
    }
    const std::size_t end = text.find("\r\n");
    if (end == std::string::npos || text.compare(0, 16, "# vxprog series;") != 0)
        return "--resume " + path + ": not a series log (its first line is not '# vxprog series; ...')";
    const std::string theirs = text.substr(0, end);
    if (theirs != head)
        return "--resume " + path + ": the log is of another series or template; it records\n  " + theirs +
               "\nand these options give\n  " + head + "\ngive the options and the template of the log's series";
    std::vector<std::vector<std::string>> records;
    std::size_t bad = 0;
    if (!parse_csv(text.substr(end + 2), records, bad))
        return "--resume " + path + ": line " + std::to_string(bad + 1) + " is not a whole CSV row; mend the log first";
    if (records.empty() || records[0] != header) return "--resume " + path + ": the log's second line is not its header";
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& f = records[r];
        if (f.size() != header.size()) return "--resume " + path + ": a row has " + std::to_string(f.size()) + " fields, not 10";
        if (f[7] != "written") continue;
        try {
            written.insert(std::stoi(f[1]));
        } catch (const std::exception&) {
            return "--resume " + path + ": a written row's position '" + f[1] + "' is not a number";
        }
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return failure("cannot append to", path);
    return std::nullopt;
}

std::optional<std::string> SeriesLog::append(const LogRow& row) {
    const std::string line = csv_line({row.time, row.position, row.address[0], row.address[1], row.address[2],
                                       row.address[3], row.backup, row.outcome, row.words, row.seconds});
    if (!write_all(fd_, line) || ::fsync(fd_) != 0) return failure("cannot write", path_);
    return std::nullopt;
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
