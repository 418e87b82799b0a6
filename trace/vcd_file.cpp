#include "trace/vcd_file.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace vx::platform {

int VcdFile::declare(std::time_t date, const std::string& version) {
    std::tm utc{};
    ::gmtime_r(&date, &utc);
    char when[40];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
    const std::string text = std::string("$date ") + when + " $end\n$version " + version +
                             " $end\n"
                             "$timescale 1us $end\n"
                             "$scope module idwriter $end\n"
                             "$var wire 1 c CS $end\n"
                             "$var wire 1 k SK $end\n"
                             "$var wire 1 i DI $end\n"
                             "$var wire 1 o DO $end\n"
                             "$upscope $end\n";
    if (std::fputs(text.c_str(), file_) < 0 || std::fflush(file_) != 0) {
        failed_ = true;
        return errno ? errno : EIO;
    }
    return 0;
}

void VcdFile::start(const std::string& comment, const LineLevels& levels) {
    if (started_) return;
    started_ = true;
    const std::string text = "$comment " + comment + " $end\n$enddefinitions $end\n";
    put(text.c_str());
    char dump[64];
    std::snprintf(dump, sizeof dump, "#0\n$dumpvars\n%dc\n%dk\n%di\n%do\n$end\n", levels.cs, levels.sk, levels.di,
                  levels.do_);
    put(dump);
}

void VcdFile::change(char id, bool level, std::uint64_t t_us) {
    const std::uint64_t t = t_us > last_t_us_ ? t_us : last_t_us_ + 1;
    last_t_us_ = t;
    char line[48];
    std::snprintf(line, sizeof line, "#%" PRIu64 "\n%c%c\n", t, level ? '1' : '0', id);
    put(line);
}

void VcdFile::close() {
    if (!file_) return;
    // A closing time stamp gives the last levels a tick of their own; a
    // reader that turns changes into samples would drop them otherwise.
    char end[32];
    std::snprintf(end, sizeof end, "#%" PRIu64 "\n", last_t_us_ + 1);
    put(end);
    if (std::fflush(file_) != 0) fail("writing", errno);
    if (std::fclose(file_) != 0) fail("closing", errno);
    file_ = nullptr;
}

void VcdFile::put(const char* text) {
    if (failed_ || !file_) return;
    if (std::fputs(text, file_) < 0) fail("writing", errno);
}

void VcdFile::fail(const char* what, int error_number) {
    if (failed_) return;
    failed_ = true;
    diagnostics_.push_back("the trace file '" + path_ + "' is incomplete: " + what + " failed: " +
                           std::strerror(error_number));
}

}  // namespace vx::platform
