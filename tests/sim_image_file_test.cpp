// The virtual pager's image file: reading it at start, replacing it after
// each completed write, what happens when it cannot be replaced, and how it
// is held for the run against other programs and files put in its place. The
// failures are real ones (the tests run as root, which ignores permission
// bits): an immutable or append-only directory, a file-size limit, a removed
// directory and a full file system.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "sim/pager.h"
#include "tests/harness.h"
#include "tests/sim_wire.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using sim::ImageFile;

// Byte n has the value n, so word n reads back as 2n then 2n+1: word 1 is 0x0203 and word 5 is
// 0x0A0B. A misplaced or swapped byte therefore shows in a comparison, and the tests below take
// their old words from this pattern.
std::string counting_bytes() {
    std::string s;
    for (int n = 0; n < 128; ++n) s += static_cast<char>(n);
    return s;
}

// directory_iterator gives names in no fixed order, so they are sorted before a test compares
// them. Names that begin with a dot are listed too, which is how the lock file and leftover
// temporary files are seen.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The caller has to keep the returned object: it holds the lock on the image, and destroying it
// lets another open succeed. A failed open is recorded with its message and gives null.
std::unique_ptr<ImageFile> open_ok(const std::string& path, sim::Words& words) {
    std::string error;
    auto file = ImageFile::open(path, words, error);
    EXPECT_TRUE(file) << error;
    return file;
}

// --- Start ---------------------------------------------------------------------

TEST(ImageFile, MissingFileIsAnErasedPagerAndIsNotMadeAtStart) {
    ScratchDir dir;
    // Starts as zeros, so the all-ones result below can only have been filled in by open.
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

// One path that open must turn down. why is a part of the expected message, not the whole of it.
struct Refusal {
    const char* name;
    std::function<std::string(const ScratchDir&)> make;  // gives the path to open
    const char* why;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusedAtStart : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedAtStart, NamesTheFileAndLeavesItAsItIs) {
    ScratchDir dir;
    const std::string path = GetParam().make(dir);
    // symlink_status does not follow links, so a link to nothing counts as existing here. The
    // check after open can then tell if the link itself was removed or replaced.
    const bool existed = fs::exists(fs::symlink_status(path));
    // Directories and FIFOs are not read: opening a FIFO for reading would block with no writer.
    // is_regular_file follows links, so for a link to a real image it is the target's content that
    // is compared.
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

// Gives back a maker instead of a path, because the scratch directory exists only once the test
// body runs. n is captured by value and outlives this call.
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
        Refusal{"OneByte", sized(1), "it is 1 byte, an image is 128 bytes"},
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
        // What a replacement would change behind the operator's back.
        Refusal{"SymbolicLink",
                [](const ScratchDir& d) {
                    write_bytes(d.file("real.img"), counting_bytes());
                    // The relative target is resolved from the directory of the link, so this
                    // reaches the real.img written just before. The target is a valid image of 128
                    // bytes, which leaves the link as the reason to refuse.
                    fs::create_symlink("real.img", d.file("pager.img"));
                    return d.file("pager.img");
                },
                "it is a symbolic link; give the file itself"},
        Refusal{"LinkToNothing",
                [](const ScratchDir& d) {
                    fs::create_symlink("missing.img", d.file("pager.img"));
                    return d.file("pager.img");
                },
                "it is a symbolic link"},
        Refusal{"HardLink",
                [](const ScratchDir& d) {
                    write_bytes(d.file("real.img"), counting_bytes());
                    // The second name raises the file's link count to 2. A replacement by rename
                    // would move only one of the names to the new content and leave the other on
                    // the old.
                    fs::create_hard_link(d.file("real.img"), d.file("pager.img"));
                    return d.file("pager.img");
                },
                "it has 2 hard links"},
        Refusal{"ReadOnly",
                [](const ScratchDir& d) {
                    // Root can open a file of mode 0444 for writing, so under root this case
                    // passes only if the mode bits themselves are examined, not by waiting for an
                    // open to fail.
                    write_bytes(d.file("pager.img"), counting_bytes());
                    ::chmod(d.file("pager.img").c_str(), 0444);
                    return d.file("pager.img");
                },
                "it is read-only (mode 0444); make it writable by its owner"},
        Refusal{"LockFileIsALink",
                [](const ScratchDir& d) {
                    write_bytes(d.file("pager.img"), counting_bytes());
                    // The image is valid here. The link sits at the name the lock file takes, a
                    // dot, the image's name and .lock, so the refusal has to come from the lock
                    // step.
                    fs::create_symlink("elsewhere", d.file(".pager.img.lock"));
                    return d.file("pager.img");
                },
                "lock file"},
        Refusal{"TrailingSlash", [](const ScratchDir& d) { return d.path().string() + "/"; },
                "names a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Replacing ---------------------------------------------------------------

struct Pager {
    // Opening comes first because it fills words, which the chip takes as its starting content.
    // The chip gets a plain pointer to the file and the pins a reference to the chip, so all of
    // them live together in this struct.
    explicit Pager(const std::string& path) {
        sim::Words words{};
        std::string error;
        file = ImageFile::open(path, words, error);
        // A constructor cannot use the ASSERT macros, which return from the function. GoogleTest
        // reports the exception as a failure of the test instead.
        if (!file) throw std::runtime_error(error);
        // The 3000 matches the advance_us(3000) calls in the tests, which bring the clock to the
        // end of the write cycle.
        chip = std::make_unique<sim::Eeprom93C46>(clock, 3000, words, file.get());
        pins = std::make_unique<Pins>(*chip, clock);
    }
    // WRITE with its cycle waited out, as the program's poll does it.
    int write(int address, std::uint16_t value) {
        // Returns what the data line shows once the cycle's time is over: 1 for ready, 0 for still
        // busy because the store failed. CS has to be raised again to see that status, and end()
        // lowers it, which also ends a failed cycle, so the next write can follow directly.
        pins->write(address, value);
        pins->wait(1);
        pins->cs(true);
        clock.advance_us(3000);
        const int ready = chip->data_out();
        pins->end();
        return ready;
    }
    // The order of the members matters: they are destroyed in reverse, so the pins go before the
    // chip, and the chip before the file and the clock it was given.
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
    // With no file at start the other 63 words are erased, so all 128 bytes begin as FF. Word 2
    // lands at bytes 4 and 5, and word 63 at 126 and 127.
    std::string want(128, '\xFF');
    want[4] = '\x12', want[5] = '\x34';
    EXPECT_EQ(read_bytes(path), want);
    EXPECT_EQ(p.write(63, 0xA0B0), 1);
    want[126] = '\xA0', want[127] = '\xB0';
    EXPECT_EQ(read_bytes(path), want);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".pager.img.lock", "pager.img"}))
        << "no temporary file left";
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
    // The start bit 1, opcode 00 and address bits 100000 make 1 0010 0000, which is 0x120, the
    // 93C46's erase-all. It needs the EWEN before it, and the cycle begins when CS falls.
    p.pins->command(0x120);
    p.pins->cs(false);
    p.clock.advance_us(3000);
    EXPECT_FALSE(p.chip->busy());
    EXPECT_EQ(read_bytes(path), std::string(128, '\xFF'));
    // The replacement is a new file, so the mode has to be carried over to it. 0640 differs from
    // the common creation modes 0600 and 0644, so a mode that was not carried over would show.
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// --- When the file cannot be replaced ------------------------------------------

// One way of making the replacement fail. prepare runs before the image is
// opened and may put it elsewhere; arm and disarm bracket the write cycle's
// end, when the chip stores its result.
struct Env {
    // Declared first and so destroyed last, after the destructor's body has lifted whatever would
    // keep the directory from being removed.
    ScratchDir dir;
    std::string image;
    // Empty means nothing is mounted, and the destructor then skips the unmount.
    std::string mount_point;
    int immutable_fd = -1;
    // Holds a meaningful value only while limited is true.
    rlimit saved_limit{};
    bool limited = false;

    // Undoes each fault on every way out of a test, also on a skip or a failed ASSERT. A test's
    // pager is declared after its Env and is therefore gone by the time this runs.
    ~Env() {
        clear_immutable();
        lift_limit();
        // MNT_DETACH takes the mount out of the tree at once even if something still has a file
        // open there, where a plain unmount would fail with EBUSY.
        if (!mount_point.empty()) ::umount2(mount_point.c_str(), MNT_DETACH);
    }
    // Can be called again without effect, since the descriptor is set back to -1: the tests call
    // it early and the destructor calls it once more.
    void clear_immutable() {
        if (immutable_fd < 0) return;
        int flags = 0;
        // The flags are read afresh so that only the immutable bit changes and the directory's
        // other flags stay as they are.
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

// The same cases serve the chip-level test and the test of the whole program, each with its own
// instantiation below.
struct FailureCase {
    const char* name;
    std::function<std::string(Env&)> prepare;  // a reason to skip, or empty
    std::function<std::string(Env&)> arm;
    std::function<void(Env&)> disarm;
    // The errno the store is expected to meet. The tests look for its strerror text in the
    // messages.
    int error_number;
    // False when the fault takes the image away along with its directory, so there is no content
    // left to compare.
    bool file_remains;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string nothing(Env&) { return {}; }
void none(Env&) {}

// An immutable directory takes no new names and no renames, though files already in it can still
// be written in place. The failure thus hits the making of the temporary file, with EPERM.
std::string make_immutable(Env& e) {
    // The descriptor stays open in Env because the flag is cleared through it. If a later step
    // fails, Env still closes it.
    e.immutable_fd = ::open(e.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    // The test stops at the first call that fails, so errno belongs to that one.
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
    // Only the soft limit is lowered. The hard limit stays, so the old soft limit can be put back
    // without privilege.
    rlimit small = e.saved_limit;
    // Half of the 128 bytes of an image, so the temporary file is created but cannot be written in
    // full.
    small.rlim_cur = 64;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("setrlimit: ") + std::strerror(errno);
    e.limited = true;
    return {};
}

// The pager already holds this directory open when it is removed. Creating a file through a
// descriptor of a removed directory gives ENOENT.
std::string remove_directory(Env& e) {
    fs::remove_all(e.dir.path());
    return {};
}

// Has to run before the pager opens the image, as it moves env.image onto the new mount. With
// 4096-byte pages 16k is four pages: one goes to the image, and fill_file_system uses up the rest.
std::string small_file_system(Env& e) {
    e.mount_point = e.dir.file("fs");
    fs::create_directory(e.mount_point);
    if (::mount("tmpfs", e.mount_point.c_str(), "tmpfs", 0, "size=16k,nr_inodes=32") != 0) {
        // The reason is copied before anything else runs that could change errno. Clearing
        // mount_point then tells the destructor there is nothing to unmount.
        const std::string why = std::strerror(errno);
        e.mount_point.clear();
        return "cannot mount a small tmpfs here: " + why;
    }
    e.image = e.mount_point + "/pager.img";
    write_bytes(e.image, counting_bytes());
    return {};
}

// Runs after the pager has opened the image, so reading it and making the lock file still find
// room. The temporary file can then be created, as inodes are left, but has no page for its data.
std::string fill_file_system(Env& e) {
    const int fd = ::open((e.mount_point + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::string("filler: ") + std::strerror(errno);
    const std::string block(4096, 'f');
    // A short write still counts as progress. The loop ends at the first write that stores
    // nothing, and only ENOSPC is accepted as the reason.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Kept before close, which may set errno itself.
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
    // Read after prepare, which may have pointed env.image at another file.
    const std::string before = read_bytes(env.image);

    Pager p(env.image);
    p.pins->ewen();
    // The steps of Pager::write are spelled out here so that the fault can be armed between the
    // start of the cycle and its end. The value differs from the old word 0x0A0B, so a wrongly
    // kept new word would be seen.
    p.pins->write(5, 0xFFFF);
    p.pins->wait(1);
    p.pins->cs(true);
    if (std::string skip = c.arm(env); !skip.empty()) GTEST_SKIP() << skip;
    p.clock.advance_us(3000);
    const int status = p.chip->data_out();  // the cycle's end: the store is tried here
    c.disarm(env);
    // The size limit holds for the whole process, so it is lifted before the expectations, which
    // may write output of their own. Both calls do nothing when their fault was not set.
    env.lift_limit();
    env.clear_immutable();

    EXPECT_EQ(status, 0) << "busy";
    // The size limit and the immutable flag are gone by now, so in those cases another try would
    // succeed. The chip must still show busy, and the count of one failed store below confirms
    // that waiting does not start a second try.
    p.clock.advance_us(100000);
    EXPECT_EQ(p.chip->data_out(), 0) << "still busy while CS stays high";
    p.pins->end();
    EXPECT_FALSE(p.chip->busy()) << "the failed cycle ends when CS falls";
    EXPECT_EQ(p.chip->word(5), 0x0A0B) << "the chip keeps the old word";
    EXPECT_EQ(p.chip->completed_writes(), 0u);
    EXPECT_EQ(p.file->failed_stores(), 1u);

    // Both the last error and the diagnostic line have to carry the system's own text for the
    // cause.
    const std::string why = std::strerror(c.error_number);
    EXPECT_NE(p.file->last_error().find(why), std::string::npos) << p.file->last_error();
    const std::string line = p.file->diagnostic();
    EXPECT_NE(line.find("'" + env.image + "'"), std::string::npos) << line;
    EXPECT_NE(line.find(why), std::string::npos) << line;
    EXPECT_NE(line.find("1 word write not stored"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";

    if (c.file_remains) {
        EXPECT_EQ(read_bytes(env.image), before) << "the file keeps its last complete content";
        // Taken from the image's own directory, which is the mounted one in the full file system
        // case. The filler is allowed there because this test made it.
        const auto left = entries(fs::path(env.image).parent_path());
        for (const std::string& name : left)
            EXPECT_TRUE(name == "pager.img" || name == ".pager.img.lock" || name == "filler" || name == "fs")
                << "left behind: " << name;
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
    // Words 1 and 2 keep their old bytes 02 03 04 05: the chip dropped the failed values, so the
    // later store of the full image does not bring them in. Only word 3, at bytes 6 and 7,
    // changes.
    std::string want = counting_bytes();
    want[6] = '\x33', want[7] = '\x33';
    EXPECT_EQ(read_bytes(env.image), want);
    // A store that succeeds clears last_error, while the diagnostic keeps the count of failures
    // and the cause of the first one.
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
    // Set only after prepare, which may have moved the image.
    s.pager_path = env.image;
    HarnessOptions o;
    o.sim = s;
    Harness h(o);
    h.start();
    // Armed once the program is running, so its start reads the image normally and the fault meets
    // only the write.
    if (std::string skip = c.arm(env); !skip.empty()) GTEST_SKIP() << skip;
    const auto beeps = h.beeps();
    h.extended(59);  // F1
    // The expected text is 43 characters long, the length asked for, with the spaces at both ends
    // counted.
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
    // Answers the prompt, so the program is not left waiting for a key when the harness is
    // destroyed.
    h.press(13);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ProgramWriteFails,
    ::testing::Values(FailureCase{"ImmutableDirectory", nothing, make_immutable, none, EPERM, true},
                      FailureCase{"FileSizeLimit", nothing, limit_file_size, none, EFBIG, true},
                      FailureCase{"DirectoryRemoved", nothing, remove_directory, none, ENOENT, false},
                      FailureCase{"FullFileSystem", small_file_system, fill_file_system, none, ENOSPC, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Held for the run -----------------------------------------------------------

TEST(ImageFile, ASecondProgramOnTheSameFileIsRefusedUntilTheFirstEnds) {
    ScratchDir dir;
    const std::string path = dir.file("pager.img");
    write_bytes(path, counting_bytes());
    sim::Words words{};
    {
        // Lives until the end of this block, and its destruction is what releases the lock. Both
        // opens are made in one process, where a record lock owned by the process, such as fcntl's
        // F_SETLK, would not refuse the second.
        auto first = open_ok(path, words);
        std::string error;
        EXPECT_FALSE(ImageFile::open(path, words, error));
        EXPECT_NE(error.find("another program is using it"), std::string::npos) << error;
        EXPECT_NE(error.find("'" + dir.file(".pager.img.lock") + "'"), std::string::npos) << error;
        // The same file by another spelling of its path is the same lock.
        EXPECT_FALSE(ImageFile::open(dir.path().string() + "/./pager.img", words, error));
        // So is a whole second pager built from the settings.
        sim::PagerConfig s;
        s.pager_path = path;
        platform::VirtualClock clock;
        EXPECT_FALSE(sim::Pager::create(s, clock, error));
        EXPECT_NE(error.find("another program is using it"), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::exists(dir.file(".pager.img.lock"))) << "the lock file is never removed";
    // Succeeds although the lock file is still there: it is the lock held on it that counts, not
    // its presence.
    auto again = open_ok(path, words);
    EXPECT_EQ(words[0], 0x0001);
}

// The program runs as another user than the file's owner: it could not give
// a replacement the file's owner, so it refuses the file.
TEST(ImageFile, AnotherUsersFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    // The directory is 0777 and the image 0666, so the child may read, write and rename here. What
    // remains as a reason to refuse is the owner.
    const std::string path = dir.file("pager.img");
    write_bytes(path, counting_bytes());
    ::chmod(path.c_str(), 0666);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. Returning would run the rest of the tests a second time,
    // and the destructor of dir would run in both processes.
    if (child == 0) {
        ::close(out[0]);
        // The group is changed first, because a process that has given up user 0 may no longer
        // change it. Setting the real, effective and saved ids leaves no way back to root.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
        sim::Words words{};
        std::string error;
        // The exit status carries the result: 0 for refused, 1 for opened, 3 for a failed change
        // of user. The message itself travels through the pipe.
        const bool opened = ImageFile::open(path, words, error) != nullptr;
        [[maybe_unused]] const ssize_t n = ::write(out[1], error.data(), error.size());
        ::_exit(opened ? 1 : 0);
    }
    ::close(out[1]);
    std::string error;
    char buffer[512];
    // read reports the end only when no write end is open any more, which is why the parent has
    // closed its own copy first. A message longer than the buffer is put together from several
    // reads.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "the child could not become user 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "opened another user's file";
    EXPECT_NE(error.find("it belongs to user 0 and vxprog runs as user 65534"), std::string::npos) << error;
    EXPECT_EQ(read_bytes(path), counting_bytes());
}

TEST(ImageFile, ReplacementKeepsModeOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
    ScratchDir dir;
    const std::string path = dir.file("pager.img");
    write_bytes(path, counting_bytes());
    // Unlike the child in the test above, root can give a new file this owner, so the image is
    // accepted although it belongs to someone else.
    ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0620), 0);
    Pager p(path);
    p.pins->ewen();
    ASSERT_EQ(p.write(4, 0x4444), 1);
    // The second write replaces the file made by the first, so mode and owner have to survive
    // being copied from a replacement too.
    ASSERT_EQ(p.write(5, 0x5555), 1);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 0620u);
    // Words 4 and 5 are the four bytes from offset 8.
    EXPECT_EQ(read_bytes(path).substr(8, 4), "\x44\x44\x55\x55");
}

// Something puts another file under the image's name during the run: the
// write fails as a store that cannot be made does, and that file is left as
// it is.
struct Intrusion {
    const char* name;
    // False leaves the image missing at start, so the file that is later displaced is one the
    // pager made itself.
    bool file_at_start;
    std::function<void(const ScratchDir&, const std::string& image)> intrude;
    const char* why;
};
void PrintTo(const Intrusion& c, std::ostream* os) { *os << c.name; }

class NameTakenOver : public ::testing::TestWithParam<Intrusion> {};

TEST_P(NameTakenOver, TheWordIsNotStoredAndTheOtherFileIsLeftAlone) {
    const Intrusion& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.file("pager.img");
    if (c.file_at_start) write_bytes(path, counting_bytes());
    Pager p(path);
    p.pins->ewen();
    // One write has to succeed first, so that the file under the name is known to be the pager's
    // own when it is taken away.
    ASSERT_EQ(p.write(1, 0x1111), 1);
    c.intrude(dir, path);
    const bool present = fs::exists(fs::symlink_status(path));
    // Follows a link, so for LinkPutThere this is the target's content, and the comparison below
    // shows that nothing was written through the link.
    const std::string there = present ? read_bytes(path) : "";

    EXPECT_EQ(p.write(2, 0x2222), 0) << "busy: the cycle did not complete";
    EXPECT_EQ(p.chip->word(2), c.file_at_start ? 0x0405 : 0xFFFF) << "the chip keeps the old word";
    EXPECT_EQ(p.file->failed_stores(), 1u);
    EXPECT_NE(p.file->last_error().find(c.why), std::string::npos) << p.file->last_error();
    EXPECT_NE(p.file->diagnostic().find("1 word write not stored"), std::string::npos) << p.file->diagnostic();
    // Holds both ways: what was put there stays, and an image that was removed is not made again.
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), present);
    if (present) {
        EXPECT_EQ(read_bytes(path), there) << "the file moved in was not touched";
    }
    for (const std::string& name : entries(dir.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
}

// The file moved in has the right size of 128 bytes, so it cannot be told from the image by its
// length. rename puts it over the old name in one step.
void move_in(const ScratchDir& d, const std::string& image) {
    write_bytes(d.file("other.img"), std::string(128, '\x77'));
    fs::rename(d.file("other.img"), image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameTakenOver,
    ::testing::Values(
        Intrusion{"FileMovedIn", true, move_in, "no longer the file this program wrote last"},
        Intrusion{"FileMovedInAfterTheFirstWrite", false, move_in, "no longer the file this program wrote last"},
        Intrusion{"LinkPutThere", true,
                  [](const ScratchDir& d, const std::string& image) {
                      write_bytes(d.file("target.img"), std::string(128, '\x66'));
                      // create_symlink fails if the name is taken, so the image goes first.
                      fs::remove(image);
                      fs::create_symlink("target.img", image);
                  },
                  "no longer the file this program wrote last"},
        Intrusion{"FileRemoved", true, [](const ScratchDir&, const std::string& image) { fs::remove(image); },
                  "removed it"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file made under the name before the first write is not overwritten either.
TEST(ImageFile, AFileMadeBeforeTheFirstWriteIsLeftAlone) {
    ScratchDir dir;
    const std::string path = dir.file("pager.img");
    Pager p(path);
    p.pins->ewen();
    // open found no file, so the name was free at start. The first write has to notice that it is
    // taken now instead of renaming over it.
    write_bytes(path, std::string(128, '\x77'));
    EXPECT_EQ(p.write(1, 0x1111), 0);
    EXPECT_EQ(read_bytes(path), std::string(128, '\x77'));
    EXPECT_NE(p.file->last_error().find("something other than this program put a file there"), std::string::npos)
        << p.file->last_error();
}

// The directory is held from the start: swapped for a link to another one, it
// still gets the rest of the writes, and the other directory gets nothing.
TEST(ImageFile, ADirectorySwappedForALinkDuringARunIsNotFollowed) {
    ScratchDir dir;
    fs::create_directory(dir.file("bench"));
    fs::create_directory(dir.file("elsewhere"));
    const std::string path = dir.file("bench/pager.img");
    write_bytes(path, counting_bytes());
    Pager p(path);
    p.pins->ewen();
    ASSERT_EQ(p.write(1, 0x1111), 1);
    // Renaming does not disturb a directory that is held open: the pager's descriptor goes on
    // referring to it under its new name.
    fs::rename(dir.file("bench"), dir.file("held"));
    fs::create_directory_symlink("elsewhere", dir.file("bench"));

    EXPECT_EQ(p.write(2, 0x2222), 1);
    EXPECT_TRUE(fs::is_empty(dir.file("elsewhere")));
    std::string want = counting_bytes();
    // Words 1 and 2, written before and after the swap, fill bytes 2 to 5. Both have to be in the
    // same file in the renamed directory.
    want[2] = want[3] = '\x11';
    want[4] = want[5] = '\x22';
    EXPECT_EQ(read_bytes(dir.file("held/pager.img")), want);
}

// Inode flags of a directory, cleared again on the way out.
class DirectoryFlag {
public:
    // Does not throw when the flag cannot be set. The caller has to ask why_not() before relying
    // on it.
    DirectoryFlag(const fs::path& dir, int flag) : flag_(flag) {
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            why_ = std::string("the file system keeps no inode flags here: ") + std::strerror(errno);
            return;
        }
        flags |= flag;
        if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0)
            why_ = std::string("cannot set an inode flag on a directory here: ") + std::strerror(errno);
    }
    // Reads the flags again and takes out just the one bit, so other flags of the directory are
    // kept.
    ~DirectoryFlag() {
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~flag_;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // Why the flag could not be set; empty when it was.
    const std::string& why_not() const { return why_; }

private:
    int fd_ = -1;
    int flag_;
    std::string why_;
};

// In an append-only directory a file can be made but neither renamed nor
// removed: the temporary file stays, and standard error names it.
TEST(ImageFile, ATemporaryFileThatCannotBeRemovedIsReportedByName) {
    ScratchDir dir;
    const std::string path = dir.file("pager.img");
    write_bytes(path, counting_bytes());
    sim::PagerConfig s;
    s.pager_path = path;
    HarnessOptions o;
    o.sim = s;
    std::vector<std::string> lines;
    std::vector<std::string> left;
    {
        Harness h(o);
        h.start();
        // Set after the start, when the lock file has already been made. Being declared after the
        // harness, it is destroyed first, so the directory is ordinary again when the program
        // shuts down.
        DirectoryFlag append(dir.path(), FS_APPEND_FL);
        if (!append.why_not().empty()) GTEST_SKIP() << append.why_not();
        h.extended(59);  // F1
        EXPECT_EQ(h.text(1, 20, 43), "    Write Error! Press any key to continus ");
        lines = h.pager()->diagnostics();
        // Gathered while the flag is still set, along with the diagnostics, so both describe the
        // same moment. The checks wait until the block has ended and the flag is cleared.
        for (const std::string& name : entries(dir.path()))
            if (name.find(".tmp") != std::string::npos) left.push_back(name);
        h.press(13);
    }
    EXPECT_EQ(read_bytes(path), counting_bytes());
    ASSERT_EQ(left.size(), 1u) << "one temporary file stays behind";
    // Two lines: one for the word that was not stored, which failed at the rename, and one for the
    // temporary file left behind.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("renaming"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("the temporary file '" + dir.file(left[0]) + "' could not be removed: " +
                            std::strerror(EPERM)),
              std::string::npos)
        << lines[1];
}

}  // namespace
}  // namespace vx::test
