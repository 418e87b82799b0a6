#include "platform/trace/line_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "vxprog/idwriter.h"

namespace vx::platform {

namespace {

constexpr std::uint16_t pic_mask_port = idwriter::pic_mask_port;
constexpr std::uint8_t di_bit = idwriter::di, cs_bit = idwriter::cs, sk_bit = idwriter::sk;
constexpr std::uint8_t supply_bits = idwriter::supply, do_bit = idwriter::data_out;
// VCD identifiers of the four signals.
constexpr char cs_id = 'c', sk_id = 'k', di_id = 'i', do_id = 'o';

const char* const header =
    "$version vxprog line trace $end\n"
    "$timescale 1us $end\n"
    "$var wire 1 c CS $end\n"
    "$var wire 1 k SK $end\n"
    "$var wire 1 i DI $end\n"
    "$var wire 1 o DO $end\n"
    "$enddefinitions $end\n";

std::string cannot_create(const std::string& path, int e) {
    return "cannot create the trace file '" + path + "' (VXPROG_TRACE): " + std::strerror(e) +
           "; check that its directory exists and is writable";
}

}  // namespace

std::unique_ptr<LineTrace> LineTrace::open(const std::string& path, std::string& error) {
    // Only a regular file is ever truncated: a device, a FIFO or a link at
    // the path is refused before anything is written to it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0 && errno == ELOOP) {
        error = "the trace file '" + path + "' (VXPROG_TRACE) is a symbolic link; name the file itself";
        return nullptr;
    }
    if (fd < 0) {
        error = cannot_create(path, errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "the trace file '" + path + "' (VXPROG_TRACE) is not a regular file; name a new or ordinary file";
        return nullptr;
    }
    return std::unique_ptr<LineTrace>(new LineTrace(path, fd));
}

bool LineTrace::begin(std::string& error) {
    if (file_ || fd_ < 0) return true;
    const auto refuse = [&](int e) {
        error = cannot_create(path_, e);
        return false;
    };
    if (::ftruncate(fd_, 0) != 0) return refuse(errno);
    file_ = ::fdopen(fd_, "w");
    if (!file_) return refuse(errno);
    fd_ = -1;
    // The first full disk shows at start, not at the end of the run.
    if (std::fputs(header, file_) < 0 || std::fflush(file_) != 0) {
        const int e = errno;
        std::fclose(file_);
        file_ = nullptr;
        return refuse(e);
    }
    return true;
}

LineTrace::~LineTrace() {
    close();
    if (fd_ >= 0) ::close(fd_);
}

void LineTrace::fail(const std::string& what, int error_number) {
    if (failed_) return;
    failed_ = true;
    diagnostics_.push_back("the trace file '" + path_ + "' is incomplete: " + what + " failed: " +
                           std::strerror(error_number));
}

void LineTrace::put(const char* text) {
    if (failed_ || !file_) return;
    if (std::fputs(text, file_) < 0) fail("writing", errno);
}

void LineTrace::change(char id, bool level, std::uint64_t t_us) {
    const std::uint64_t t = t_us > last_t_us_ ? t_us : last_t_us_ + 1;
    last_t_us_ = t;
    char line[48];
    std::snprintf(line, sizeof line, "#%" PRIu64 "\n%c%c\n", t, level ? '1' : '0', id);
    put(line);
}

void LineTrace::follow(std::uint16_t base, std::uint8_t data) {
    following_ = true;
    base_ = base;
    cs_ = data & cs_bit;
    sk_ = data & sk_bit;
    di_ = data & di_bit;
    const auto seen = do_before_.find(static_cast<std::uint16_t>(base + 1));
    do_ = seen == do_before_.end() ? true : seen->second;  // undriven DO reads high
    do_before_.clear();
    char text[96];
    std::snprintf(text, sizeof text, "#0\n$dumpvars\n%dc\n%dk\n%di\n%do\n$end\n", cs_, sk_, di_, do_);
    put(text);
}

void LineTrace::on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    if (!file_) return;
    if (!following_) {
        if (port != pic_mask_port && (value & supply_bits) == supply_bits) follow(port, value);
        return;
    }
    if (port != base_) return;
    // One write may move several lines; each gets its own tick, DI first so
    // that it stands before a rising SK, CS before SK so that a command
    // starts and ends around its clocks.
    if (const bool di = value & di_bit; di != di_) change(di_id, di_ = di, t_us);
    if (const bool cs = value & cs_bit; cs != cs_) change(cs_id, cs_ = cs, t_us);
    if (const bool sk = value & sk_bit; sk != sk_) change(sk_id, sk_ = sk, t_us);
}

void LineTrace::on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    if (!file_) return;
    const bool level = value & do_bit;
    if (!following_) {
        do_before_[port] = level;
        return;
    }
    if (port != base_ + 1 || level == do_) return;
    change(do_id, do_ = level, t_us);
}

void LineTrace::close() {
    if (!file_) return;
    // An adapter never found still leaves a file that opens: all lines low, DO high.
    if (!following_) put("#0\n$dumpvars\n0c\n0k\n0i\n1o\n$end\n");
    // A closing time stamp gives the last levels a tick of their own; a
    // reader that turns changes into samples would drop them otherwise.
    char end[32];
    std::snprintf(end, sizeof end, "#%" PRIu64 "\n", last_t_us_ + 1);
    put(end);
    if (std::fflush(file_) != 0) fail("writing", errno);
    if (std::fclose(file_) != 0) fail("closing", errno);
    file_ = nullptr;
}

}  // namespace vx::platform
