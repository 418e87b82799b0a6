// The manual page's synopsis and its lists of commands and options are made
// from the rows by the docs tool: a page that lacks a row, or lists one the
// program no longer has, is stale, and making it again puts the row in
// while the hand-written text of every entry stays.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vx::test {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files the docs tool makes, copied into a tree of their own.
class DocsTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vxprog-docs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* file : {"doc/settings.md", "man/vxprog.1", "tests/data/golden/start_refusals.txt"}) {
            fs::create_directories((root_ / file).parent_path());
            fs::copy_file(fs::path(VXPROG_SOURCE_DIR) / file, root_ / file);
        }
        page_ = text_of(root_ / "man/vxprog.1");
        std::string said;
        if (docs(" --check ", said) == 77) GTEST_SKIP() << said;
    }
    void TearDown() override { fs::remove_all(root_); }

    // The tool's status and what it said.
    int docs(const char* how, std::string& said) {
        const std::string command = std::string(VXPROG_DOCS_TOOL) + how + root_.string() + " 2>&1";
        FILE* out = popen(command.c_str(), "r");
        if (!out) return -1;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
        const int status = pclose(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void write_page(const std::string& text) { std::ofstream(root_ / "man/vxprog.1") << text; }

    fs::path root_;
    std::string page_;
};

// The page with one piece of text in place of another; the test fails when
// the piece is not in the page.
std::string changed(const std::string& page, const std::string& from, const std::string& to) {
    const std::size_t at = page.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    std::string text = page;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(DocsTree, TheShippedPageIsCurrent) {
    std::string said;
    EXPECT_EQ(docs(" --check ", said), 0) << said;
    EXPECT_EQ(said, "");
}

TEST_F(DocsTree, APageThatLacksARowOrHasOneTooManyIsStale) {
    const std::string keep_going = ".TP\n\\fB\\-\\-keep\\-going\\fR\nafter a pager that failed, log it and wait for the next one instead of\nstopping.\n";
    const std::string ports = ".TP\n.B ports\n";
    struct Case {
        const char* what;
        std::string page;
        // What the page holds again once made.
        std::string made;
    };
    const Case cases[] = {
        {"an option left out", changed(page_, keep_going, ""), "\\fB\\-\\-keep\\-going\\fR\nlog a pager that failed and go on\n"},
        {"a command left out", changed(page_, ports, ""), ".TP\n.B ports\n"},
        {"a synopsis line left out", changed(page_, ".B vxprog\n.RI [ option ...]\n.B ports\n", ""),
         ".br\n.B vxprog\n.RI [ option ...]\n.B ports\n"},
        {"an option that is gone", changed(page_, keep_going, keep_going + ".TP\n\\fB\\-\\-frob\\fR\nfrobs.\n"),
         keep_going + ".\\\" (end of the made options of a series)"},
        {"a command that is gone", changed(page_, ports, ".TP\n.B frob\nfrobs.\n" + ports), "the commands:\n.TP\n.BI read \" file\"\n"},
        {"an option out of order", changed(changed(page_, keep_going, ""), ".TP\n\\fB\\-\\-log\\fR", keep_going + ".TP\n\\fB\\-\\-log\\fR"),
         "\\fB\\-\\-resume\\fR \\fIfile\\fR\ngo on with the series of that log, with the same options and template.\n" + keep_going},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        write_page(k.page);
        std::string said;
        EXPECT_EQ(docs(" --check ", said), 1);
        EXPECT_NE(said.find("man/vxprog.1 is stale: run make docs"), std::string::npos) << said;
        std::string warned;
        EXPECT_EQ(docs(" --warn ", warned), 0);
        EXPECT_EQ(warned, said);
        std::string made;
        EXPECT_EQ(docs(" ", made), 0) << made;
        const std::string page = text_of(root_ / "man/vxprog.1");
        EXPECT_NE(page.find(k.made), std::string::npos) << page;
        EXPECT_EQ(page.find("frob"), std::string::npos);
        std::string again;
        EXPECT_EQ(docs(" --check ", again), 0) << again;
    }
}

// An entry's tag is made from its row; the text under it is kept by the
// name the tag starts with, also when the tag was written another way.
TEST_F(DocsTree, TheHandWrittenTextStaysUnderAMadeTag) {
    struct Case {
        const char* tag;
        const char* written;
    };
    const Case cases[] = {
        {"\\fB\\-\\-unlock\\fR\n", ".B \\-\\-unlock\n"},
        {"\\fB\\-f\\fR, \\fB\\-\\-force\\fR\n", ".BR \\-f \", \" \\-\\-force\n"},
        {"\\fB\\-\\-count\\fR \\fIm\\fR, \\fB\\-\\-until\\fR \\fIn\\fR\n", ".BI \\-\\-count \" m\"\n"},
        {".BI verify \" file\"\n", ".B verify\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tag);
        write_page(changed(page_, std::string(".TP\n") + k.tag, std::string(".TP\n") + k.written));
        std::string made;
        EXPECT_EQ(docs(" ", made), 0) << made;
        EXPECT_EQ(text_of(root_ / "man/vxprog.1"), page_);
    }
}

}  // namespace
}  // namespace vx::test
