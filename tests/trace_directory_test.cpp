// VXPROG_TRACE naming a directory: a file for each transaction. The first
// holds the idle levels of start-up and the first transaction, each later
// transaction opens its own at the rise of CS for its lock check, and the
// exit sequence ends the last.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "trace/line_trace.h"
#include "tests/harness.h"
#include "tests/sim_wire.h"
#include "trace/vcd_reader.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using platform::LineTrace;
// The reader of the product, as a viewer reads the file back.
using namespace trace;

constexpr std::time_t christmas_eve = 1798092900;  // 2026-12-24 06:15:00 UTC
std::time_t at_christmas_eve() { return christmas_eve; }

std::set<std::string> files_in(const ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    return names;
}

// The nine command bits of every CS pulse that clocks any.
std::vector<int> commands(const Vcd& vcd) {
    std::vector<int> found;
    for (const Packet& p : decode(vcd))
        if (p.di.size() >= 9) found.push_back(bits_value(p.di, 0, 9));
    return found;
}

std::vector<int> reads(int first, int count) {
    std::vector<int> c;
    for (int w = first; w < first + count; ++w) c.push_back(0x180 + w);
    return c;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Words 19 to 21 twice in one exchange: one read of the lock marker is not
// trusted on a noisy link.
const std::vector<int> lock_check = {0x193, 0x194, 0x195, 0x193, 0x194, 0x195};
// The words the next F1 sends back unseen, read again after the sixty until
// four reads in a row agree: three more each on a clean link.
const std::vector<int> carried_again = {0x192, 0x192, 0x192, 0x1BA, 0x1BA, 0x1BA, 0x1BB, 0x1BB, 0x1BB};

// vxprog-YYYYMMDDTHHMMSSZ-NNN.vcd
bool trace_name(const std::string& name) {
    const std::string shape = "vxprog-########T######Z-###.vcd";
    if (name.size() != shape.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (shape[k] == '#' ? !std::isdigit(static_cast<unsigned char>(name[k])) : name[k] != shape[k]) return false;
    return true;
}

// The run's clock at #0, as the comment of a file in a directory says it.
std::uint64_t origin_of(const std::string& comment) {
    const std::string before = "#0 at ", after = " us on its clock";
    const std::size_t at = comment.find(before), end = comment.find(after);
    EXPECT_TRUE(at != std::string::npos && end == comment.size() - after.size()) << comment;
    if (at == std::string::npos || end == std::string::npos) return 0;
    const std::string digits = comment.substr(at + before.size(), end - at - before.size());
    EXPECT_FALSE(digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) << comment;
    return std::strtoull(digits.c_str(), nullptr, 10);
}

// A file that any viewer opens: from #0, every time after the one before,
// nothing after the closing stamp.
void expect_readable(const Vcd& vcd, const std::string& name) {
    EXPECT_EQ(vcd.problems, "") << name;
    EXPECT_EQ(vcd.first_time, 0u) << name;
    EXPECT_FALSE(vcd.values_after_last_time) << name;
    EXPECT_EQ(vcd.names, (std::vector<std::string>{"CS", "SK", "DI", "DO"})) << name;
}

TEST(TraceDirectory, EachTransactionOfTheScreenGetsItsOwnFile) {
    ScratchDir dir, single;
    std::string error;
    auto trace = LineTrace::open(dir.path().string(), error, at_christmas_eve);
    ASSERT_TRUE(trace) << error;
    trace->label({"vxprog 9.8", "sim", [](std::uint16_t) { return std::string("simulated"); }});
    EXPECT_TRUE(files_in(dir).empty()) << "nothing is made before the trace begins";
    ASSERT_TRUE(trace->begin(error)) << error;
    // The same run into one file, to hold the pieces against.
    auto whole = LineTrace::open(single.file("run.vcd"), error);
    ASSERT_TRUE(whole && whole->begin(error)) << error;

    HarnessOptions options;
    options.observers = {trace.get(), whole.get()};
    sim::PagerConfig pager;
    pager.twp_us = 500;
    options.sim = pager;
    // The full read-back after the write starts after a lead-in too, and the
    // full read of F4 sends READ 19 as well: neither starts a file.
    options.system.verify_full = true;
    Harness h(options);
    h.start();
    for (const int transaction : {key::f1, key::f4, key::f4}) {
        h.extended(transaction);
        h.press(key::enter);
    }
    h.hang_up();
    trace->close();
    whole->close();
    EXPECT_TRUE(trace->diagnostics().empty());

    const std::vector<std::string> names = {"vxprog-20261224T061500Z-001.vcd", "vxprog-20261224T061500Z-002.vcd",
                                            "vxprog-20261224T061500Z-003.vcd"};
    ASSERT_EQ(files_in(dir), std::set<std::string>(names.begin(), names.end()));
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back(dir.file(n));
    EXPECT_EQ(trace->files(), paths);

    std::vector<Vcd> files;
    for (const std::string& p : paths) files.push_back(parse_vcd(read_bytes(p)));
    for (std::size_t k = 0; k < files.size(); ++k) {
        expect_readable(files[k], names[k]);
        EXPECT_EQ(files[k].date, "2026-12-24 06:15:00 UTC");
        EXPECT_EQ(files[k].version, "vxprog 9.8");
        EXPECT_EQ(files[k].comment.rfind("adapter sim, device simulated, base 0x378; file " + std::to_string(k + 1) +
                                             " of the run, #0 at ",
                                         0),
                  0u)
            << files[k].comment;
        // CS low at #0 in every file; in a later one, CS rises for the lock
        // check a tick after it.
        EXPECT_EQ(files[k].initial.at("CS"), 0) << names[k];
        if (k > 0) {
            ASSERT_FALSE(files[k].changes.empty());
            EXPECT_EQ(files[k].changes[0].t, 1u);
            EXPECT_EQ(files[k].changes[0].name, "CS");
        }
    }
    std::vector<int> write;
    for (int w = 0; w < 60; ++w) write.push_back(0x140 + w);
    EXPECT_EQ(commands(files[0]), lock_check + std::vector<int>{0x130} + write + std::vector<int>{0x100} +
                                      reads(17, 1) + reads(0, 60));
    EXPECT_EQ(commands(files[1]), lock_check + reads(0, 60) + carried_again);
    EXPECT_EQ(commands(files[2]), lock_check + reads(0, 60) + carried_again);

    // The pieces together are the whole run: the same changes in the same
    // order, each at the time of the run less that of its file's #0 (which
    // the comment tells), but the lock check's rise of CS that opens a
    // file, a tick after #0.
    const Vcd all = parse_vcd(read_bytes(single.file("run.vcd")));
    EXPECT_EQ(files[0].initial, all.initial) << "the idle levels of start-up";
    std::size_t at = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::uint64_t origin_us = origin_of(files[k].comment);
        if (k == 0) {
            EXPECT_EQ(origin_us, 0u);
        }
        for (std::size_t j = 0; j < files[k].changes.size(); ++j, ++at) {
            ASSERT_LT(at, all.changes.size());
            const Change& c = files[k].changes[j];
            const Change& ref = all.changes[at];
            ASSERT_EQ(c.name + "=" + std::to_string(c.level), ref.name + "=" + std::to_string(ref.level))
                << names[k] << " change " << j;
            if (k > 0 && j == 0)
                EXPECT_EQ(origin_us, ref.t) << "a file opens at the rise of CS";
            else
                EXPECT_EQ(c.t + origin_us, ref.t) << names[k] << " change " << j;
        }
    }
    EXPECT_EQ(at, all.changes.size()) << "the exit sequence ends the last file";
}

TEST(TraceDirectory, AStartWithoutTransactionsGivesOneFile) {
    ScratchDir dir;
    std::string error;
    auto trace = LineTrace::open(dir.path().string() + "/", error, at_christmas_eve);
    ASSERT_TRUE(trace && trace->begin(error)) << error;
    HarnessOptions options;
    options.observers = {trace.get()};
    options.sim = sim::PagerConfig{};
    Harness h(options);
    h.start();
    h.hang_up();
    trace->close();
    ASSERT_EQ(files_in(dir), std::set<std::string>{"vxprog-20261224T061500Z-001.vcd"});
    const Vcd vcd = parse_vcd(read_bytes(dir.file("vxprog-20261224T061500Z-001.vcd")));
    expect_readable(vcd, "the one file");
    EXPECT_EQ(vcd.comment, "base 0x378; file 1 of the run, #0 at 0 us on its clock");
    EXPECT_EQ(vcd.initial, (std::map<std::string, int>{{"CS", 0}, {"SK", 0}, {"DI", 0}, {"DO", 1}}));
    EXPECT_TRUE(commands(vcd).empty());
}

// Another run in the same second (or an operator's file of that name) has
// taken a name: the counter goes on, and nothing there is written over.
TEST(TraceDirectory, ANameTakenIsNeverWrittenOver) {
    ScratchDir dir;
    write_bytes(dir.file("vxprog-20261224T061500Z-001.vcd"), "kept\n");
    std::string error;
    auto first = LineTrace::open(dir.path().string(), error, at_christmas_eve);
    auto second = LineTrace::open(dir.path().string(), error, at_christmas_eve);
    ASSERT_TRUE(first && second) << error;
    ASSERT_TRUE(first->begin(error)) << error;
    ASSERT_TRUE(second->begin(error)) << error;
    EXPECT_EQ(first->files(), std::vector<std::string>{dir.file("vxprog-20261224T061500Z-002.vcd")});
    EXPECT_EQ(second->files(), std::vector<std::string>{dir.file("vxprog-20261224T061500Z-003.vcd")});
    first->close();
    second->close();
    EXPECT_EQ(read_bytes(dir.file("vxprog-20261224T061500Z-001.vcd")), "kept\n");
}

// A directory that takes no new files while this lives: without write
// permission, or, for root, who writes through permissions, immutable.
class NoNewFiles {
public:
    explicit NoNewFiles(const fs::path& dir) : dir_(dir) {
        if (::geteuid() != 0) {
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
            return;
        }
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0 ||
            ::ioctl(fd_, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) != 0)
            why_not_ = std::string("cannot make a directory immutable here: ") + std::strerror(errno);
    }
    ~NoNewFiles() {
        if (fd_ >= 0) {
            int flags = 0;
            ::ioctl(fd_, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            ::close(fd_);
        }
        fs::permissions(dir_, fs::perms::owner_all);
    }
    NoNewFiles(const NoNewFiles&) = delete;
    NoNewFiles& operator=(const NoNewFiles&) = delete;
    // Empty when it holds.
    const std::string& why_not() const { return why_not_; }

private:
    fs::path dir_;
    int fd_ = -1;
    std::string why_not_;
};

// A directory that takes no files is refused when the trace is opened, as
// a file that cannot be made is.
TEST(TraceDirectory, OneThatTakesNoFilesIsRefusedAtStart) {
    ScratchDir dir;
    const fs::path traces = dir.path() / "traces";
    fs::create_directory(traces);
    std::string error;
    bool opened = false;
    {
        NoNewFiles held(traces);
        if (!held.why_not().empty()) GTEST_SKIP() << held.why_not();
        opened = static_cast<bool>(LineTrace::open(traces.string(), error));
    }
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find("the trace directory '" + traces.string() + "' (VXPROG_TRACE) cannot take files"),
              std::string::npos)
        << error;
    EXPECT_TRUE(files_in(dir) == std::set<std::string>{"traces"});
}

// A later transaction's file that cannot be made: the trace goes on in the
// file at hand, and standard error says so once.
TEST(TraceDirectory, AFileThatCannotBeMadeLaterKeepsTheTraceWhereItWas) {
    ScratchDir dir;
    std::string error;
    auto trace = LineTrace::open(dir.path().string(), error, at_christmas_eve);
    ASSERT_TRUE(trace && trace->begin(error)) << error;
    HarnessOptions options;
    options.observers = {trace.get()};
    sim::PagerConfig pager;
    pager.twp_us = 500;
    options.sim = pager;
    Harness h(options);
    h.start();
    h.extended(key::f4);
    h.press(key::enter);
    {
        NoNewFiles held(dir.path());
        if (!held.why_not().empty()) GTEST_SKIP() << held.why_not();
        for (int n = 0; n < 2; ++n) {
            h.extended(key::f4);
            h.press(key::enter);
        }
    }
    h.hang_up();
    trace->close();
    const std::string first = dir.file("vxprog-20261224T061500Z-001.vcd");
    EXPECT_EQ(trace->files(), std::vector<std::string>{first});
    const std::vector<std::string> lines = trace->diagnostics();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot create the trace file '" + dir.file("vxprog-20261224T061500Z-002.vcd") + "'"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("the trace went on in '" + first + "'"), std::string::npos) << lines[0];
    const Vcd vcd = parse_vcd(read_bytes(first));
    expect_readable(vcd, "the one file");
    const std::vector<int> f4 = lock_check + reads(0, 60) + carried_again;
    EXPECT_EQ(commands(vcd), f4 + f4 + f4);
}

// Each command of the command line is one transaction: its own file, with
// the lock check first.
TEST(TraceDirectory, EachCommandOfTheCommandLineGetsItsOwnFile) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "traces");
    std::string pager(128, '\0'), image;
    for (int n = 0; n < 128; ++n) pager[n] = static_cast<char>(n * 7 + 3);
    image = pager;
    for (const int word : {2, 40, 63}) image[2 * word + 1] = static_cast<char>(~image[2 * word + 1]);
    write_bytes(dir.file("pager.img"), pager);
    write_bytes(dir.file("new.img"), image);
    for (const char* name : {"VXPROG_UNLOCK_CODE", "VXPROG_SIM_PORTS", "VXPROG_SIM_FAULTS", "VXPROG_PARPORT"})
        ::unsetenv(name);
    ::setenv("VXPROG_ADAPTER", "sim", 1);
    ::setenv("VXPROG_SIM_CLOCK", "virtual", 1);
    ::setenv("VXPROG_PAGER", dir.file("pager.img").c_str(), 1);
    ::setenv("VXPROG_TRACE", dir.file("traces").c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);

    struct Command {
        std::vector<std::string> args;
        std::vector<int> sent;
    };
    // What is kept (a file, a backup, the words compared) is read three times.
    const std::vector<int> kept = reads(0, 64) + reads(0, 64) + reads(0, 64);
    std::vector<int> write = lock_check + kept + std::vector<int>{0x130};
    for (const int word : {2, 40, 63}) write.push_back(0x140 + word);
    write = write + std::vector<int>{0x100} + reads(0, 64);
    const std::vector<Command> runs = {
        {{"read", "--force", dir.file("out.img")}, lock_check + kept},
        {{"write", "--force", dir.file("new.img")}, write},
        {{"verify", dir.file("new.img")}, lock_check + kept},
    };
    std::set<std::string> before;
    for (const Command& c : runs) {
        std::vector<std::string> args = {"vxprog", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(cli::run(static_cast<int>(args.size()), argv.data()), 0) << c.args[0];

        std::set<std::string> now;
        for (const auto& entry : fs::directory_iterator(dir.path() / "traces")) now.insert(entry.path().string());
        std::vector<std::string> added;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
        ASSERT_EQ(added.size(), 1u) << c.args[0];
        EXPECT_TRUE(trace_name(fs::path(added[0]).filename().string())) << added[0];
        const Vcd vcd = parse_vcd(read_bytes(added[0]));
        expect_readable(vcd, c.args[0]);
        EXPECT_EQ(vcd.comment.rfind("adapter sim, device simulated, base 0x378; file 1 of the run", 0), 0u)
            << vcd.comment;
        EXPECT_EQ(vcd.version.rfind("vxprog ", 0), 0u) << vcd.version;
        EXPECT_EQ(commands(vcd), c.sent) << c.args[0];
        before = now;
    }
}

}  // namespace
}  // namespace vx::test
