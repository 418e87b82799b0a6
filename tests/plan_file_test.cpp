// A shop's plan file as spreadsheets write it, and the series it gives: the
// CSV itself, the header's names, the rows' values checked as image checks
// them, and the addresses that may and may not repeat.
#include "app/cli/csv.h"
#include "app/cli/plan_file.h"
#include "app/cli/series_plan.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "app/cli/decode.h"

namespace vx::cli {
namespace {

// Feeds CSV text straight to csv_line and parse_csv, then whole plans through series_of, which
// chains parse_plan, a template image and SeriesPlan::make and hands back the first refusal it
// meets. Accepted plans are read back as pagers numbered from 1: their images are decoded, and
// their addresses, source lines and ownership are queried. Refused ones are matched by a piece of
// their message. The tests share no state, since each builds its own PlanFile or SeriesPlan, and
// the last ones check the file's CRC and its size limit.
TEST(Csv, QuotesWhatNeedsItAndReadsItBack) {
    const std::vector<std::string> fields = {"plain", "a,comma", "a \"quote\"", "two\r\nlines", "semi;colon", ""};
    const std::string line = csv_line(fields);
    EXPECT_EQ(line, "plain,\"a,comma\",\"a \"\"quote\"\"\",\"two\r\nlines\",semi;colon,\r\n");
    // Quoting depends on the separator in use: with ';' the field holding a comma goes plain and
    // the one holding a semicolon gets the quotes. The empty last field shows only as a trailing
    // separator.
    EXPECT_EQ(csv_line(fields, ';'), "plain;a,comma;\"a \"\"quote\"\"\";\"two\r\nlines\";\"semi;colon\";\r\n");
    for (char separator : {',', ';'}) {
        std::vector<CsvRecord> records;
        std::size_t bad = 0;
        ASSERT_TRUE(parse_csv(csv_line(fields, separator) + csv_line({"x"}, separator), separator, records, bad));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].fields, fields);
        EXPECT_EQ(records[1].line, 3u) << "the quoted line end counts as a line";
    }
}

TEST(Csv, LineEndsAndBrokenRecords) {
    // The third column has two meanings: the number of records when the text is CSV, and the line
    // reported as broken when it is not. The last column counts only for accepted texts, as the
    // loop leaves a refused one before reading it.
    const struct {
        const char* text;
        bool csv;
        std::size_t records_or_bad_line;
        bool last_ended;
    } cases[] = {
        {"a,b\nc,d\n", true, 2, true},
        {"a,b\r\nc,d\r\n", true, 2, true},
        {"a,b\r\nc,d", true, 2, false},       // cut short: no line end
        {"a,\"\"\r\n", true, 1, true},
        {"a,\"b\r\n", false, 1, false},       // a quote never closed
        {"x\r\n\"a\"b\r\n", false, 2, false}, // text after the closing quote
        {"x\r\na\"b\r\n", false, 2, false},   // a quote inside a plain field
        {"a\rb\r\n", false, 1, false},        // a lone CR
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<CsvRecord> records;
        std::size_t bad = 0;
        ASSERT_EQ(parse_csv(c.text, ',', records, bad), c.csv);
        if (!c.csv) {
            EXPECT_EQ(bad, c.records_or_bad_line);
            continue;
        }
        ASSERT_EQ(records.size(), c.records_or_bad_line);
        EXPECT_EQ(records.back().ended, c.last_ended);
    }
}

// Gives the image that stands behind the cells a plan leaves empty. build_image returns something
// that tests true on refusal, hence EXPECT_FALSE; an ASSERT would not compile here, because it
// returns void and this function returns an Image.
Image start_template(ImageValues& values) {
    Image t{};
    EXPECT_FALSE(build_image(values, t));
    return t;
}

// The series a plan's text gives, or its refusal.
std::optional<std::string> series_of(const std::string& text, SeriesPlan& plan, ImageValues values = {}) {
    // The file, the template and the values all end with this call while the caller goes on using
    // the plan, so a SeriesPlan must hold its own copy of whatever it needs from them.
    PlanFile file;
    if (auto why = parse_plan("p.csv", text, file)) return why;
    const Image t = start_template(values);
    return SeriesPlan::make(values, t, file, plan);
}

// The same plan as each spreadsheet writes it gives the same pagers.
TEST(PlanFile, TheFormsSpreadsheetsWriteGiveTheSameSeries) {
    // In order: plain LF; a UTF-8 byte order mark with CRLF; semicolons, decimal commas and a
    // trailing row of separators; quoted cells with no final line end; a position column and
    // blanks around a number. The mark is a literal of its own because a hex escape takes in every
    // hex digit after it, and "address" begins with three.
    const char* const forms[] = {
        "address_a,address_b (shared),frequency,message\n1000,2000,439.9875,SHOP|ONE\n1008,2000,,\n",
        "\xEF\xBB\xBF" "address_a,address_b (shared),frequency,message\r\n1000,2000,439.9875,SHOP|ONE\r\n1008,2000,,\r\n",
        "address_a;address_b (shared);frequency;message\r\n1000;2000;439,9875;SHOP|ONE\r\n1008;2000;;\r\n;;;\r\n",
        "\"address_a\",\"address_b (shared)\",\"frequency\",\"message\"\n\"1000\",2000,\"439,9875\",\"SHOP|ONE\"\n1008,2000,,",
        "position,address_a,address_b (shared),frequency,message\n1,1000,2000,439.9875,SHOP|ONE\n2, 1008 ,2000,,\n",
    };
    std::vector<Image> first;
    for (const char* text : forms) {
        SCOPED_TRACE(text);
        SeriesPlan plan;
        const auto why = series_of(text, plan);
        ASSERT_FALSE(why) << *why;
        ASSERT_EQ(plan.count(), 2);
        std::vector<Image> images = {plan.image_of(1), plan.image_of(2)};
        // The first form becomes the reference that the later ones must match image for image; the
        // checks after the loop then tie that reference to real values.
        if (first.empty()) first = images;
        EXPECT_EQ(images, first);
    }
    const Fields one = decode(first[0]), two = decode(first[1]);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::uint32_t>{one.address[0], one.address[1], two.address[0], two.address[1]}),
              (std::vector<std::uint32_t>{1000, 2000, 1008, 2000}));
    EXPECT_EQ(frequency_text(one), "439.9875");
    EXPECT_EQ(frequency_text(two), "931.1625") << "an empty cell is the template's";
    // The bar ends the first greeting line, and the four letters are padded with blanks to the
    // full 16 characters.
    EXPECT_EQ(glyphs(one.message[0]), "SHOP            ");
    EXPECT_EQ(glyphs(two.message[0]), "  ALPHANUMERIC  ");
}

TEST(PlanFile, ACellLeftEmptyTakesTheTemplatesValueAndAGivenOneReplacesIt) {
    ImageValues values;
    values.language = "german";
    values.address[2] = "3000";
    SeriesPlan plan;
    const auto why = series_of("address_a,language\n1000,\n1008,latin\n", plan, values);
    ASSERT_FALSE(why) << *why;
    // Row 1 leaves the cell empty and gets the template's german, which decodes as 2; row 2
    // overrides it with latin, 7.
    EXPECT_EQ(decode(plan.image_of(1)).language, 2);
    EXPECT_EQ(decode(plan.image_of(2)).language, 7);
    EXPECT_EQ(plan.addresses(2)[2], 3000u) << "a column left out: the template's on every pager";
    // Address C counts as shared without being marked so, because one template value goes to both
    // pagers; otherwise it would be refused as a repeated individual address.
    EXPECT_TRUE(plan.shared(2));
    EXPECT_FALSE(plan.shared(0));
    EXPECT_EQ(plan.line_of(2), 3u);
    EXPECT_EQ(plan.record().plan_crc.size(), 8u);
    EXPECT_EQ(plan.record().step[0], "");
}

TEST(PlanFile, RefusalsNameTheLineAndWhatIsWrong) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "the file is empty"},
        {"address_a\n", "holds no pager"},
        {"address_a,frequncy\n1000,439\n", "line 1: unknown column 'frequncy'"},
        {"address_a,address_a\n1000,1008\n", "the column address_a is given twice"},
        {"address_a (shared)\n1000\n", "address A is each pager's own"},
        {"baud (shared),address_a\n1200,1000\n", "only address_b to address_d can be shared"},
        {"address_b\n1000\n", "names no column address_a"},
        {"address_a,address_b;x\n1000,1\n", "holds both ',' and ';'"},
        {"address_a,frequency\n1000,439,9875\n", "line 2 has 3 fields, the header 2 (a decimal comma needs"},
        {"address_a,message\n1000,\"SHOP\n", "line 2 is not CSV"},
        {"address_a,baud\n1000,1200\n,2400\n", "line 3 gives no address_a"},
        {"position,address_a\n1,1000\n3,1008\n", "line 3: position 3, where this row is pager 2"},
        {"address_a\n1000\n5\n", "line 3 (pager 2): address_a 5: Your Must Input 8 to 2097151"},
        {"address_a,frequency\n1000,439.99999\n", "line 2 (pager 1): frequency 439.99999: more decimals"},
        {"address_a,baud\n1000,1201\n", "line 2 (pager 1): baud 1201: give 512, 1200 or 2400"},
        {"address_a,message\n1000,A|B|C|D|E\n", "line 2 (pager 1): message: at most four lines"},
        {"address_a,message\n1000,OK|\x7f\n", "line 2 (pager 1): message, its line 2 holds"},
        {"address_a,message\n1000,OK|ABCDEFGHIJKLMNOPQ\n", "line 2 (pager 1): message, its line 2 is longer than 16"},
        {"address_a,polarity\n1000,up\n", "line 2 (pager 1): polarity up: give positive or negative"},
        {"address_a,message,\n1000,A,\n", "line 1: column 3 has no name (the line ends with a separator)"},
        {"address_a,,message\n1000,,A\n", "line 1: column 2 has no name;"},
        {"address_a\n1000\n\n1008\n", "line 3 is blank, and a pager follows it on line 4: blank rows go at the end"},
        {"address_a;message\n1000;A\n;\n ; \n1008;B\n;\n", "line 3 is blank, and a pager follows it on line 5"},
        {"address_a,address_b\n1000,0\n0,0\n", "line 3 (pager 2): address A is 0"},
        {"address_a\n1000\n2007666\n", "line 3 (pager 2): address A 2007666 is one of 2007664 to 2007671"},
        {"address_a,address_b (shared)\n1000,2007670\n", "address B 2007670 is one of"},
        {"address_a\n1000\n1008\n1000\n",
         "address 1000 is address A of pager 1 (line 2) and address A of pager 3 (line 4): an individual address goes "
         "to one pager only"},
        {"address_a,address_c\n1000,5000\n1008,1000\n", "address 1000 is address A of pager 1 (line 2) and address C of "
                                                        "pager 2 (line 3)"},
        {"address_a,address_c\n1000,1000\n", "address A of pager 1 (line 2) and address C of pager 1 (line 2)"},
        {"address_a,address_b\n1000,5000\n1008,5000\n", "address 5000 is address B of pager 1 (line 2) and address B "
                                                        "of pager 2 (line 3)"},
        {"address_a,address_b (shared)\n1000,5000\n5000,9000\n",
         "address 5000 is address A of pager 2 (line 3) and address B (shared) of pager 1 (line 2): an address shared "
         "by pagers cannot also be one pager's own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SeriesPlan plan;
        const auto why = series_of(c.text, plan);
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.says), std::string::npos) << *why;
        EXPECT_EQ(why->rfind("--plan p.csv", 0), 0u) << *why;
        // The search starts at 2 to step over the dashes of the leading --plan itself.
        EXPECT_EQ(why->find("--", 2), std::string::npos) << "an option the plan's user did not give: " << *why;
    }
}

TEST(PlanFile, BlankRowsAtTheEndAreThoseSpreadsheetsLeave) {
    SeriesPlan plan;
    // Three kinds of blank row end this text: a bare separator, one among spaces, and an empty
    // line, which passes although it has fewer fields than the header.
    const auto why = series_of("address_a;message\n1000;A\n1008;B\n;\n ; \n\n", plan);
    ASSERT_FALSE(why) << *why;
    EXPECT_EQ(plan.count(), 2);
}

TEST(PlanFile, ASharedAddressRepeatsAndAnIndividualOneBelongsToItsPager) {
    SeriesPlan plan;
    // A shared column need not hold one value throughout: the third pager has 6000 where the
    // others have 5000.
    const auto why = series_of("address_a;address_b (shared);address_c\n1000;5000;7000\n1008;5000;\n1016;6000;0\n", plan);
    ASSERT_FALSE(why) << *why;
    ASSERT_EQ(plan.count(), 3);
    int letter = -1;
    // pager_of returns the pager's number and sets letter to the address's index, 0 for A and 2
    // for C. A result of 0 means no pager owns the address, and letter is then not looked at.
    EXPECT_EQ(plan.pager_of(1008, letter), 2);
    EXPECT_EQ(letter, 0);
    EXPECT_EQ(plan.pager_of(7000, letter), 1);
    EXPECT_EQ(letter, 2);
    EXPECT_EQ(plan.pager_of(5000, letter), 0) << "a shared address is nobody's own";
    EXPECT_EQ(plan.pager_of(1009, letter), 0);
}

TEST(PlanFile, ItsCrcIsOfTheFilesBytes) {
    PlanFile a, b;
    ASSERT_FALSE(parse_plan("p", "address_a\n1000\n", a));
    ASSERT_FALSE(parse_plan("p", "address_a\r\n1000\r\n", b));
    EXPECT_NE(a.crc, b.crc) << "a plan saved again with other line ends is another file";
    EXPECT_EQ(a.crc, 0x3D411F3Bu) << "Python's zlib.crc32 of the same bytes";
}

TEST(PlanFile, ALargePlanIsTakenToItsLimitAndRefusedPastIt) {
    // One cell of a few MiB: the CRC runs over the file in pieces.
    const std::string head = "address_a,message\n1000,\"";
    for (std::size_t size : {std::size_t{3} << 20, plan_limit}) {
        SCOPED_TRACE(size);
        // The 2 stands for the closing quote and the line end, so the text is exactly size bytes
        // long and the second round lands on plan_limit itself, which is still accepted.
        const std::string text = head + std::string(size - head.size() - 2, 'M') + "\"\n";
        PlanFile file;
        // parse_plan takes a message of millions of characters; the limit of 16 to a line is
        // applied later, in SeriesPlan::make.
        const auto why = parse_plan("p", text, file);
        ASSERT_FALSE(why) << *why;
        // crc32_z takes a size_t length, so the expected value comes from a single call over the
        // whole text.
        const uLong whole = ::crc32_z(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), text.size());
        EXPECT_EQ(file.crc, static_cast<std::uint32_t>(whole));
    }
    PlanFile file;
    // Nothing is subtracted for the quote and the line end here, so the text is two bytes over the
    // limit.
    const auto why = parse_plan("p", head + std::string(plan_limit - head.size(), 'M') + "\"\n", file);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("--plan p: the file is larger than 16 MiB"), std::string::npos) << *why;
}

}  // namespace
}  // namespace vx::cli
