// One VCD file of the line trace (timescale 1 us; CS, SK, DI and DO in
// the scope idwriter; levels 0 and 1): its declarations, the levels at #0,
// the changes, each at least one tick after the one before, and a closing
// time stamp.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace vx::platform {

struct LineLevels {
    bool cs = false, sk = false, di = false, do_ = true;  // undriven DO reads high
};

class VcdFile {
public:
    // Takes the file over. A whole exchange fits its buffer (about 30
    // bytes a change, some 3,500 changes in a read of sixty words), so the
    // file is written between exchanges, never in the middle of a wait.
    VcdFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, buffer_bytes);
    }
    static constexpr std::size_t buffer_bytes = std::size_t{1} << 20;
    ~VcdFile() { close(); }
    VcdFile(const VcdFile&) = delete;
    VcdFile& operator=(const VcdFile&) = delete;

    // $date, $version and the scope with the four signals, flushed at
    // once so that a file that cannot grow shows now. Returns 0, or the
    // error number of the failure.
    int declare(std::time_t date, const std::string& version);
    // The $comment that says what was traced, the end of the
    // declarations, and the levels at #0.
    void start(const std::string& comment, const LineLevels& levels);
    bool started() const { return started_; }
    // A line at time t_us; a time not after the last one's is moved a tick
    // past it, so that changes keep their order for a decoder.
    void change(char id, bool level, std::uint64_t t_us);
    // The closing stamp, one tick after the last change, and the close.
    void close();

    const std::string& path() const { return path_; }
    // A write or close that failed, once, as a line for standard error.
    const std::vector<std::string>& diagnostics() const { return diagnostics_; }

    static constexpr char cs_id = 'c', sk_id = 'k', di_id = 'i', do_id = 'o';

private:
    void put(const char* text);
    void fail(const char* what, int error_number);

    std::FILE* file_;
    std::string path_;
    bool started_ = false;
    bool failed_ = false;
    std::uint64_t last_t_us_ = 0;
    std::vector<std::string> diagnostics_;
};

}  // namespace vx::platform
