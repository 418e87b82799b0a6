// The virtual pager's image file: reading it at start, replacing it after
// each completed write, and what happens when it cannot be replaced. The
// failures are real ones (the tests run as root, which ignores permission
// bits): an immutable directory, a file-size limit, a removed directory and a
// full file system.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/eeprom93c46.h"
#include "sim/image_file.h"
#include "tests/harness.h"
#include "tests/sim_wire.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using sim::ImageFile;

std::string counting_bytes() {
    std::string s;
    for (int n = 0; n < 128; ++n) s += static_cast<char>(n);
    return s;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<ImageFile> open_ok(const std::string& path, sim::Words& words) {
    std::string error;
    auto file = ImageFile::open(path, words, error);
    EXPECT_TRUE(file) << error;
    return file;
}

// --- Start ---------------------------------------------------------------------

TEST(ImageFile, MissingFileIsAnErasedPagerAndIsNotMadeAtStart) {
    ScratchDir dir;
    sim::Words words{};
    auto file = open_ok(dir.file("pager.img"), words);
    sim::Words erased;
    erased.fill(0xFFFF);
    EXPECT_EQ(words, erased);
    EXPECT_FALSE(fs::exists(dir.file("pager.img")));
}

TEST(ImageFile, WordNIsAtBytes2nAnd2nPlus1HighByteFirst) {
    ScratchDir dir;
    write_bytes(dir.file("pager.img"), counting_bytes());
    sim::Words words{};
    auto file = open_ok(dir.file("pager.img"), words);
    EXPECT_EQ(words[0], 0x0001);
    EXPECT_EQ(words[1], 0x0203);
    EXPECT_EQ(words[63], 0x7E7F);
}

struct Refusal {
    const char* name;
    std::function<std::string(const ScratchDir&)> make;  // gives the path to open
    const char* why;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusedAtStart : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedAtStart, NamesTheFileAndLeavesItAsItIs) {
    ScratchDir dir;
    const std::string path = GetParam().make(dir);
    const bool existed = fs::exists(fs::symlink_status(path));
    const std::string before = existed && fs::is_regular_file(path) ? read_bytes(path) : "";
    sim::Words words{};
    std::string error;
    EXPECT_FALSE(ImageFile::open(path, words, error));
    EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().why), std::string::npos) << error;
    EXPECT_NE(error.find("VXPROG_PAGER"), std::string::npos) << error;
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), existed);
    if (existed && fs::is_regular_file(path)) {
        EXPECT_EQ(read_bytes(path), before);
    }
}

std::function<std::string(const ScratchDir&)> sized(std::size_t n) {
    return [n](const ScratchDir& d) {
        write_bytes(d.file("pager.img"), std::string(n, '\x5A'));
        return d.file("pager.img");
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedAtStart,
    ::testing::Values(
        // Another size: never taken, never overwritten.
        Refusal{"Empty", sized(0), "it is 0 bytes, an image is 128"},
        Refusal{"OneShort", sized(127), "it is 127 bytes, an image is 128"},
        Refusal{"OneOver", sized(129), "it is 129 bytes, an image is 128"},
        Refusal{"Large", sized(4096), "it is 4096 bytes, an image is 128"},
        // Not a file that can be read as an image.
        Refusal{"Directory",
                [](const ScratchDir& d) {
                    fs::create_directory(d.file("pager.img"));
                    return d.file("pager.img");
                },
                "it is a directory"},
        Refusal{"Fifo",
                [](const ScratchDir& d) {
                    ::mkfifo(d.file("pager.img").c_str(), 0600);
                    return d.file("pager.img");
                },
                "it is not a regular file"},
        Refusal{"MissingDirectory", [](const ScratchDir& d) { return d.file("no-such-dir/pager.img"); },
                "does not exist"},
        Refusal{"UnderAFile",
                [](const ScratchDir& d) {
                    write_bytes(d.file("plain"), "x");
                    return d.file("plain/pager.img");
                },
                "Not a directory"},
        Refusal{"TrailingSlash", [](const ScratchDir& d) { return d.path().string() + "/"; },
                "names a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Replacing ---------------------------------------------------------------

struct Pager {
    explicit Pager(const std::string& path) {
        sim::Words words{};
        std::string error;
        file = ImageFile::open(path, words, error);
        if (!file) throw std::runtime_error(error);
        chip = std::make_unique<sim::Eeprom93C46>(clock, 3000, words, file.get());
        pins = std::make_unique<Pins>(*chip, clock);
    }
    // WRITE with its cycle waited out, as the program's poll does it.
    int write(int address, std::uint16_t value) {
        pins->write(address, value);
        pins->wait(1);
        pins->cs(true);
        clock.advance_us(3000);
        const int ready = chip->data_out();
        pins->end();
        return ready;
    }
    platform::VirtualClock clock;
    std::unique_ptr<ImageFile> file;
    std::unique_ptr<sim::Eeprom93C46> chip;
    std::unique_ptr<Pins> pins;
};

TEST(ImageFile, FirstWriteMakesTheFileAndEachWriteReplacesIt) {
    ScratchDir dir;
    const std::string path = dir.file("pager.img");
    Pager p(path);
    p.pins->ewen();
    EXPECT_EQ(p.write(2, 0x1234), 1);
    std::string want(128, '\xFF');
    want[4] = '\x12', want[5] = '\x34';
    EXPECT_EQ(read_bytes(path), want);
    EXPECT_EQ(p.write(63, 0xA0B0), 1);
    want[126] = '\xA0', want[127] = '\xB0';
    EXPECT_EQ(read_bytes(path), want);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pager.img"}) << "no temporary file left";
    EXPECT_TRUE(p.file->last_error().empty());
    EXPECT_EQ(p.file->diagnostic(), "");
}

TEST(ImageFile, ReplacementKeepsThePermissionsAndEralWritesAllOnes) {
    ScratchDir dir;
    const std::string path = dir.file("pager.img");
    write_bytes(path, counting_bytes());
    ::chmod(path.c_str(), 0640);
    Pager p(path);
    p.pins->ewen();
    p.pins->command(0x120);
    p.pins->cs(false);
    p.clock.advance_us(3000);
    EXPECT_FALSE(p.chip->busy());
    EXPECT_EQ(read_bytes(path), std::string(128, '\xFF'));
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// --- When the file cannot be replaced ------------------------------------------

// One way of making the replacement fail. prepare runs before the image is
// opened and may put it elsewhere; arm and disarm bracket the write cycle's
// end, when the chip stores its result.
struct Env {
    ScratchDir dir;
    std::string image;
    std::string mount_point;
    int immutable_fd = -1;
    rlimit saved_limit{};
    bool limited = false;

    ~Env() {
        clear_immutable();
        lift_limit();
        if (!mount_point.empty()) ::umount2(mount_point.c_str(), MNT_DETACH);
    }
    void clear_immutable() {
        if (immutable_fd < 0) return;
        int flags = 0;
        if (::ioctl(immutable_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(immutable_fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(immutable_fd);
        immutable_fd = -1;
    }
    void lift_limit() {
        if (limited) ::setrlimit(RLIMIT_FSIZE, &saved_limit);
        limited = false;
    }
};

struct FailureCase {
    const char* name;
    std::function<std::string(Env&)> prepare;  // a reason to skip, or empty
    std::function<std::string(Env&)> arm;
    std::function<void(Env&)> disarm;
    int error_number;
    bool file_remains;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string nothing(Env&) { return {}; }
void none(Env&) {}

std::string make_immutable(Env& e) {
    e.immutable_fd = ::open(e.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (e.immutable_fd < 0 || ::ioctl(e.immutable_fd, FS_IOC_GETFLAGS, &flags) != 0)
        return std::string("the file system keeps no inode flags here: ") + std::strerror(errno);
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(e.immutable_fd, FS_IOC_SETFLAGS, &flags) != 0)
        return std::string("cannot make a directory immutable here: ") + std::strerror(errno);
    return {};
}

std::string limit_file_size(Env& e) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead
    // of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &e.saved_limit);
    rlimit small = e.saved_limit;
    small.rlim_cur = 64;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("setrlimit: ") + std::strerror(errno);
    e.limited = true;
    return {};
}

std::string remove_directory(Env& e) {
    fs::remove_all(e.dir.path());
    return {};
}

std::string small_file_system(Env& e) {
    e.mount_point = e.dir.file("fs");
    fs::create_directory(e.mount_point);
    if (::mount("tmpfs", e.mount_point.c_str(), "tmpfs", 0, "size=16k,nr_inodes=32") != 0) {
        const std::string why = std::strerror(errno);
        e.mount_point.clear();
        return "cannot mount a small tmpfs here: " + why;
    }
    e.image = e.mount_point + "/pager.img";
    write_bytes(e.image, counting_bytes());
    return {};
}

std::string fill_file_system(Env& e) {
    const int fd = ::open((e.mount_point + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::string("filler: ") + std::strerror(errno);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const int e_no = errno;
    ::close(fd);
    return e_no == ENOSPC ? std::string() : std::string("filling the file system: ") + std::strerror(e_no);
}

class StoreFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StoreFails, BusyUntilCsFallsThenTheOldWordInChipAndFile) {
    const FailureCase& c = GetParam();
    Env env;
    env.image = env.dir.file("pager.img");
    write_bytes(env.image, counting_bytes());
    if (std::string skip = c.prepare(env); !skip.empty()) GTEST_SKIP() << skip;
    const std::string before = read_bytes(env.image);

    Pager p(env.image);
    p.pins->ewen();
    p.pins->write(5, 0xFFFF);
    p.pins->wait(1);
    p.pins->cs(true);
    if (std::string skip = c.arm(env); !skip.empty()) GTEST_SKIP() << skip;
    p.clock.advance_us(3000);
    const int status = p.chip->data_out();  // the cycle's end: the store is tried here
    c.disarm(env);
    env.lift_limit();
    env.clear_immutable();

    EXPECT_EQ(status, 0) << "busy";
    p.clock.advance_us(100000);
    EXPECT_EQ(p.chip->data_out(), 0) << "still busy while CS stays high";
    p.pins->end();
    EXPECT_FALSE(p.chip->busy()) << "the failed cycle ends when CS falls";
    EXPECT_EQ(p.chip->word(5), 0x0A0B) << "the chip keeps the old word";
    EXPECT_EQ(p.chip->completed_writes(), 0u);
    EXPECT_EQ(p.file->failed_stores(), 1u);

    const std::string why = std::strerror(c.error_number);
    EXPECT_NE(p.file->last_error().find(why), std::string::npos) << p.file->last_error();
    const std::string line = p.file->diagnostic();
    EXPECT_NE(line.find("'" + env.image + "'"), std::string::npos) << line;
    EXPECT_NE(line.find(why), std::string::npos) << line;
    EXPECT_NE(line.find("1 word write not stored"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";

    if (c.file_remains) {
        EXPECT_EQ(read_bytes(env.image), before) << "the file keeps its last complete content";
        const auto left = entries(fs::path(env.image).parent_path());
        for (const std::string& name : left)
            EXPECT_TRUE(name == "pager.img" || name == "filler" || name == "fs") << "left behind: " << name;
    } else {
        EXPECT_FALSE(fs::exists(env.image));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StoreFails,
    ::testing::Values(FailureCase{"ImmutableDirectory", nothing, make_immutable, none, EPERM, true},
                      FailureCase{"FileSizeLimit", nothing, limit_file_size, none, EFBIG, true},
                      FailureCase{"DirectoryRemoved", nothing, remove_directory, none, ENOENT, false},
                      FailureCase{"FullFileSystem", small_file_system, fill_file_system, none, ENOSPC, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFile, LaterWritesGoThroughOnceTheCauseIsGoneAndTheLineCountsTheFailures) {
    Env env;
    env.image = env.dir.file("pager.img");
    write_bytes(env.image, counting_bytes());
    Pager p(env.image);
    p.pins->ewen();
    if (std::string skip = make_immutable(env); !skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(p.write(1, 0x1111), 0);
    EXPECT_EQ(p.write(2, 0x2222), 0);
    env.clear_immutable();
    EXPECT_EQ(p.write(3, 0x3333), 1);
    std::string want = counting_bytes();
    want[6] = '\x33', want[7] = '\x33';
    EXPECT_EQ(read_bytes(env.image), want);
    EXPECT_TRUE(p.file->last_error().empty());
    const std::string line = p.file->diagnostic();
    EXPECT_NE(line.find("2 word writes not stored (first: creating the temporary file"), std::string::npos) << line;
}

// The program's own F1 on a file that cannot be replaced: the write reports
// its error with its beep, the file keeps every byte, and one line for
// standard error names the file and the cause.
class ProgramWriteFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ProgramWriteFails, ReportsTheErrorAndKeepsTheFile) {
    const FailureCase& c = GetParam();
    Env env;
    env.image = env.dir.file("pager.img");
    write_bytes(env.image, counting_bytes());
    if (std::string skip = c.prepare(env); !skip.empty()) GTEST_SKIP() << skip;
    sim::PagerConfig s;
    s.pager_path = env.image;
    HarnessOptions o;
    o.sim = s;
    Harness h(o);
    h.start();
    if (std::string skip = c.arm(env); !skip.empty()) GTEST_SKIP() << skip;
    const auto beeps = h.beeps();
    h.extended(59);  // F1
    EXPECT_EQ(h.text(1, 20, 43), "    Write Error! Press any key to continus ");
    EXPECT_EQ(h.beeps(), beeps + 1);
    env.clear_immutable();
    env.lift_limit();
    if (c.file_remains) {
        EXPECT_EQ(read_bytes(env.image), counting_bytes());
    }
    const std::vector<std::string> lines = h.pager()->diagnostics();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(env.image), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::strerror(c.error_number)), std::string::npos) << lines[0];
    h.press(13);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ProgramWriteFails,
    ::testing::Values(FailureCase{"ImmutableDirectory", nothing, make_immutable, none, EPERM, true},
                      FailureCase{"FileSizeLimit", nothing, limit_file_size, none, EFBIG, true},
                      FailureCase{"DirectoryRemoved", nothing, remove_directory, none, ENOENT, false},
                      FailureCase{"FullFileSystem", small_file_system, fill_file_system, none, ENOSPC, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::test
