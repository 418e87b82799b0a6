// The image file as the command line and the virtual pager share it: the byte
// order, the sizes it refuses and how it says so, and replacements that leave
// the old file or the new one, never a part.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/cli/formats.h"
#include "image/file.h"
#include "image/format.h"
#include "tests/hw_fake_tree.h"
#include "tests/sim_wire.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

image::Words counting_words() {
    image::Words words;
    for (int n = 0; n < image::word_count; ++n) words[n] = static_cast<std::uint16_t>(0x0101 * n + 0x8000);
    return words;
}

TEST(ImageFormat, WordNIsBytes2nAnd2nPlus1HighByteFirstAndDecodesBack) {
    image::Words words{};
    words[0] = 0x1234;
    words[17] = 0xA55A;
    words[63] = 0x00FF;
    const image::Bytes bytes = image::encode(words);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[34], 0xA5);
    EXPECT_EQ(bytes[35], 0x5A);
    EXPECT_EQ(bytes[126], 0x00);
    EXPECT_EQ(bytes[127], 0xFF);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(image::decode(bytes), words);
    EXPECT_EQ(image::decode(image::encode(counting_words())), counting_words());
}

TEST(ImageIo, ReadsExactly128BytesAndNamesTheFileOtherwise) {
    FakeTree dir;
    struct Case {
        std::size_t size;
        const char* error;  // after "the image 'PATH' is "
    };
    for (const Case& c : {Case{0, "0 bytes"}, Case{1, "1 byte"}, Case{127, "127 bytes"}, Case{129, "more than 128 bytes"},
                          Case{4096, "more than 128 bytes"}, Case{128, nullptr}}) {
        const std::string path = dir.root() + "/" + std::to_string(c.size) + ".img";
        std::ofstream(path, std::ios::binary) << std::string(c.size, '\x5A');
        image::Words words{};
        const auto why = image::read_file(path, words);
        if (!c.error) {
            EXPECT_FALSE(why) << *why;
            EXPECT_EQ(words[0], 0x5A5A);
            EXPECT_EQ(words[63], 0x5A5A);
            continue;
        }
        ASSERT_TRUE(why) << c.size;
        EXPECT_EQ(*why, "the image '" + path + "' is " + c.error + "; an image is 128 bytes, 64 words high byte first");
    }
    image::Words words{};
    const auto missing = image::read_file(dir.root() + "/none.img", words);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, "cannot open the image '" + dir.root() + "/none.img': No such file or directory");
}

TEST(ImageIo, ReplacementSwapsTheWholeFileAndLeavesNothingBeside) {
    FakeTree dir;
    const std::string path = dir.root() + "/pager.img";
    std::ofstream(path, std::ios::binary) << std::string(128, '\0');
    // Another name of the old file keeps the old content: the new one came
    // in by rename, not by writing over the old inode.
    ASSERT_EQ(::link(path.c_str(), (dir.root() + "/old.img").c_str()), 0);
    ASSERT_FALSE(image::replace_file(path, counting_words()));
    image::Words back{};
    ASSERT_FALSE(image::read_file(path, back));
    EXPECT_EQ(back, counting_words());
    EXPECT_EQ(contents(dir.root() + "/old.img"), std::string(128, '\0'));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.root())) ++entries;
    EXPECT_EQ(entries, 2u) << "a temporary file was left beside the image";

    const std::string nowhere = dir.root() + "/missing/pager.img";
    const auto why = image::replace_file(nowhere, counting_words());
    ASSERT_TRUE(why);
    EXPECT_NE(why->find(dir.root() + "/missing/"), std::string::npos) << *why;
    EXPECT_NE(why->find("No such file or directory"), std::string::npos) << *why;
}

TEST(ImageIo, CreationIsExclusiveAndPrivate) {
    FakeTree dir;
    const std::string path = dir.root() + "/backup.img";
    ASSERT_FALSE(image::create_file(path, counting_words()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(contents(path).size(), 128u);

    const auto again = image::create_file(path, image::Words{});
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "cannot create '" + path + "': File exists");
    image::Words back{};
    ASSERT_FALSE(image::read_file(path, back));
    EXPECT_EQ(back, counting_words()) << "a refused creation changed the file that was there";
}

// A FIFO with no writer, a socket, a device or a directory as the image:
// refused at once, by both ways an image file is read, and named for what
// it is. An alarm ends the test if an open blocks.
TEST(ImageIo, AFileThatIsNotAFileIsRefusedAtOnce) {
    ScratchDir dir;
    const std::string fifo = dir.file("fifo"), socket_path = dir.file("sock"), link = dir.file("link");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string path;
        const char* kind;
    };
    const Case cases[] = {
        {fifo, "a FIFO"}, {link, "a FIFO"}, {socket_path, "a socket"}, {"/dev/null", "a device"}, {dir.path().string(), "a directory"},
    };
    ::alarm(10);
    for (const Case& c : cases) {
        image::Words words{};
        const std::string says = "'" + c.path + "' is " + c.kind + ", not an image file";
        const auto raw = image::read_file(c.path, words);
        ASSERT_TRUE(raw.has_value()) << c.path;
        EXPECT_NE(raw->find(says), std::string::npos) << *raw;
        for (const cli::FileFormat format : {cli::FileFormat::raw, cli::FileFormat::ihex}) {
            const auto why = cli::load_image_as(c.path, format, words);
            ASSERT_TRUE(why.has_value()) << c.path;
            EXPECT_NE(why->find(says), std::string::npos) << *why;
        }
    }
    ::alarm(0);
    ::close(sock);
}

}  // namespace
}  // namespace vx::test
