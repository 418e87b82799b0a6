// The descriptors of the trace target, the simulated pager's image file and
// the image reads and writes are closed on every way out: a refusal, a
// failure half way, and the owner's end alike. Counted in /proc/self/fd.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "image/file.h"
#include "sim/image_file.h"
#include "tests/sim_wire.h"
#include "trace/trace_target.h"

namespace vx::test {
namespace {

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

struct Way {
    const char* name;
    std::function<void(const ScratchDir&)> run;
};

std::ostream& operator<<(std::ostream& os, const Way& way) { return os << way.name; }

void write_size(const std::string& path, std::size_t n) { write_bytes(path, std::string(n, '\xFF')); }

const Way ways[] = {
    {"a trace on a device, refused after its open",
     [](const ScratchDir&) {
         std::string error;
         EXPECT_EQ(platform::TraceTarget::open("/dev/null", error), nullptr);
         EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
     }},
    {"a trace file never begun",
     [](const ScratchDir& dir) {
         std::string error;
         EXPECT_NE(platform::TraceTarget::open(dir.file("run.vcd"), error), nullptr) << error;
     }},
    {"a trace directory and two of its files",
     [](const ScratchDir& dir) {
         std::string error;
         auto target = platform::TraceTarget::open(dir.path().string() + "/", error);
         ASSERT_NE(target, nullptr) << error;
         for (int k = 0; k < 2; ++k) {
             std::FILE* file = target->next(error);
             ASSERT_NE(file, nullptr) << error;
             std::fclose(file);
         }
     }},
    {"a pager image of the wrong size",
     [](const ScratchDir& dir) {
         write_size(dir.file("short.img"), 100);
         sim::Words words{};
         std::string error;
         EXPECT_EQ(sim::ImageFile::open(dir.file("short.img"), words, error), nullptr);
     }},
    {"a pager image that another program holds, refused after the lock file's open",
     [](const ScratchDir& dir) {
         sim::Words words{};
         std::string error;
         auto first = sim::ImageFile::open(dir.file("pager.img"), words, error);
         ASSERT_NE(first, nullptr) << error;
         EXPECT_EQ(sim::ImageFile::open(dir.file("pager.img"), words, error), nullptr);
         EXPECT_NE(error.find("another program"), std::string::npos) << error;
     }},
    {"a pager image read, replaced twice and let go",
     [](const ScratchDir& dir) {
         write_size(dir.file("pager.img"), sim::ImageFile::file_size);
         sim::Words words{};
         std::string error;
         auto file = sim::ImageFile::open(dir.file("pager.img"), words, error);
         ASSERT_NE(file, nullptr) << error;
         words[3] = 0x1234;
         EXPECT_TRUE(file->store(words)) << file->last_error();
         EXPECT_TRUE(file->store(words)) << file->last_error();
     }},
    {"an image read that finds too few bytes",
     [](const ScratchDir& dir) {
         write_size(dir.file("backup.img"), 7);
         image::Words words{};
         EXPECT_TRUE(image::read_file(dir.file("backup.img"), words).has_value());
     }},
    {"an image replaced and one created",
     [](const ScratchDir& dir) {
         const image::Words words{};
         EXPECT_FALSE(image::replace_file(dir.file("backup.img"), words).has_value());
         EXPECT_FALSE(image::create_file(dir.file("new.img"), words).has_value());
         EXPECT_TRUE(image::create_file(dir.file("new.img"), words).has_value());
     }},
};

class OwnedDescriptors : public ::testing::TestWithParam<Way> {};

TEST_P(OwnedDescriptors, NoneIsLeftOpen) {
    ScratchDir dir;
    const std::size_t before = open_descriptors();
    GetParam().run(dir);
    EXPECT_EQ(open_descriptors(), before) << GetParam().name << " left a descriptor open";
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, OwnedDescriptors, ::testing::ValuesIn(ways));

}  // namespace
}  // namespace vx::test
