#include "app/cli/check_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "app/cli/options.h"
#include "app/cli/standard_output.h"
#include "app/cli/status.h"
#include "app/program_settings.h"
#include "image/file.h"
#include "platform/voice.h"
#include "trace/trace_check.h"

namespace vx::cli {
namespace {

// A capture of one read takes a few MB at most, even sampled fast.
constexpr std::uintmax_t largest_capture = 256u << 20;

// The words the capture's READs brought, the first time each was read;
// a word never read stands erased.
image::Words words_of(const std::vector<trace::Packet>& packets) {
    image::Words words;
    words.fill(0xFFFF);
    std::vector<bool> seen(words.size(), false);
    for (const trace::Packet& p : packets) {
        if (p.di.size() != 25 || p.di[0] != 1 || trace::bits_value(p.di, 1, 2) != 2) continue;
        const auto w = static_cast<std::size_t>(trace::bits_value(p.di, 3, 6));
        if (w >= words.size() || seen[w]) continue;
        if (std::any_of(p.do_at_fall.begin() + 9, p.do_at_fall.end(), [](int d) { return d < 0; })) continue;
        seen[w] = true;
        words[w] = static_cast<std::uint16_t>(trace::bits_value(p.do_at_fall, 9, 16));
    }
    return words;
}

std::string names_of(const trace::Vcd& vcd) {
    std::string text;
    for (const std::string& n : vcd.names) text += (text.empty() ? "" : ", ") + platform::shown_value(n, 40);
    return text.empty() ? "none" : text;
}

// A directory of its own under TMPDIR, gone with it.
class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxprog-check-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

std::optional<std::string> parse_channels(const std::string& text, trace::Channels& channels) {
    std::istringstream in(text);
    std::string item;
    std::map<std::string, std::string*> lines{
        {"CS", &channels.cs}, {"SK", &channels.sk}, {"DI", &channels.di}, {"DO", &channels.do_}};
    bool any = false;
    while (std::getline(in, item, ',')) {
        const std::size_t eq = item.find('=');
        const auto line = eq == std::string::npos ? lines.end() : lines.find(item.substr(0, eq));
        if (line == lines.end() || eq + 1 == item.size())
            return "--channels " + platform::shown_value(text) + ": give LINE=SIGNAL, comma-separated, for the lines CS, SK, "
                   "DI and DO, e.g. CS=D0,SK=D1,DI=D2,DO=D3";
        *line->second = item.substr(eq + 1);
        any = true;
    }
    if (!any) return std::string("--channels: give LINE=SIGNAL, e.g. CS=D0,SK=D1,DI=D2,DO=D3");
    return std::nullopt;
}

namespace {

// The capture's text, or why it cannot be had.
std::optional<std::string> capture_text(const std::string& file, std::string& text) {
    std::ifstream named;
    if (file != "-") {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (ec) return "cannot read '" + platform::shown_value(file) + "': " + ec.message();
        if (size > largest_capture)
            return "'" + platform::shown_value(file) + "' is " + std::to_string(size) +
                   " bytes, more than a capture of one transaction takes";
        named.open(file, std::ios::binary);
    }
    std::istream& in = file == "-" ? std::cin : named;
    std::ostringstream all;
    char buffer[65536];
    std::uintmax_t got = 0;
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        got += static_cast<std::uintmax_t>(in.gcount());
        if (got > largest_capture) return std::string("more than a capture of one transaction takes on standard input");
        all.write(buffer, in.gcount());
    }
    if (in.bad()) return "cannot read '" + platform::shown_value(file) + "'";
    text = all.str();
    return std::nullopt;
}

}  // namespace

int check_trace(const Options& o, ReadCommand read) {
    std::string text;
    if (auto why = capture_text(o.file, text)) {
        platform::sayf("check: %s", why->c_str());
        return usage;
    }
    trace::Channels ch;
    if (!o.channels.empty())
        if (auto why = parse_channels(o.channels, ch)) {
            platform::say(*why);
            return usage;
        }
    const trace::Vcd capture = trace::parse_vcd(text);
    for (const std::string* n : {&ch.cs, &ch.sk, &ch.di, &ch.do_})
        if (std::find(capture.names.begin(), capture.names.end(), *n) == capture.names.end()) {
            platform::sayf("check: '%s' has no signal %s (its signals: %s); name the lines' signals with "
                           "--channels CS=...,SK=...,DI=...,DO=...",
                           platform::shown_value(o.file).c_str(), platform::shown_value(*n, 40).c_str(),
                           names_of(capture).c_str());
            return usage;
        }
    if (capture.us_per_unit <= 0) {
        platform::sayf("check: '%s': a timescale that cannot be read ('%s')", platform::shown_value(o.file).c_str(),
                       platform::shown_value(capture.timescale, 40).c_str());
        return usage;
    }

    // The program's own read of the pager the capture shows, on the
    // simulated ID writer with a virtual clock, traced.
    Scratch scratch;
    if (scratch.path().empty()) {
        platform::sayf("check: cannot make a directory for the program's own read: %s", std::strerror(errno));
        return internal;
    }
    const std::string pager = scratch.path() + "/pager.img", trace_path = scratch.path() + "/read.vcd";
    if (auto why = image::create_file(pager, words_of(trace::decode(capture, ch)))) {
        platform::sayf("check: %s", why->c_str());
        return internal;
    }
    const std::map<std::string, std::string> env{{"VXPROG_ADAPTER", "sim"},
                                                 {"VXPROG_SIM_CLOCK", "virtual"},
                                                 {"VXPROG_PAGER", pager},
                                                 {"VXPROG_TRACE", trace_path}};
    app::ProgramSettings settings;
    if (auto why = app::read_program_settings(
            [&env](const char* name) {
                const auto it = env.find(name);
                return it == env.end() ? nullptr : it->second.c_str();
            },
            settings)) {
        platform::sayf("check: %s", why->c_str());
        return internal;
    }
    Options own;
    own.command = "read";
    own.file = scratch.path() + "/read.img";
    own.quiet = true;
    // Its lines are of no use to the one who asked for the check: the
    // status and the trace tell how it went.
    const platform::VoiceSink said = platform::voice_sink();
    platform::set_voice_sink([](std::string_view) {});
    const int read_status = read(own, settings);
    platform::set_voice_sink(said);
    std::ifstream ref_in(trace_path, std::ios::binary);
    std::ostringstream ref_text;
    ref_text << ref_in.rdbuf();
    if (!ref_in || ref_text.str().empty()) {
        platform::sayf("check: the program's own read made no trace (status %d)", read_status);
        return internal;
    }
    const trace::CheckReport r = trace::check_capture(capture, ch, trace::parse_vcd(ref_text.str()));
    std::string report = platform::shown_value(o.file, o.file.size()) + ": " + r.lines.front() + "\n";
    for (std::size_t k = 1; k < r.lines.size(); ++k) report += r.lines[k] + "\n";
    if (r.ok())
        report += "OK: as the program's read, no wait short\n";
    else
        report += "NOT OK: " + std::to_string(r.short_waits) + " short wait" + (r.short_waits == 1 ? "" : "s") + ", " +
                std::to_string(r.changed_commands) + " exchange" + (r.changed_commands == 1 ? "" : "s") +
                " not as the program's" + (r.lines_match ? "" : ", lines that differ") + "\n";
    if (const int written = put_out(report); written != ok) return written;
    return r.ok() ? ok : failed;
}

}  // namespace vx::cli
