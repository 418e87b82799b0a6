// A series of pagers worked out before the first one: the template image,
// each pager's four addresses (the stepped ones counted on from the first,
// the others as in the template, or each row of a plan file's), the
// positions passed over because an address's codeword would be the idle
// codeword, and the record of all of it that each row of the log carries.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/build_image.h"
#include "app/cli/image_io.h"
#include "app/cli/plan_file.h"
#include "app/cli/series_options.h"

namespace vx::cli {

using Addresses = std::array<std::uint32_t, 4>;

// A step of 8 leaves the three lowest bits of the address, which choose the
// POCSAG frame the pager listens in, as the template has them: every pager of
// the batch wakes in the same frame as the template's (and as a shared group
// address B there), and the series crosses the idle codeword's eight
// addresses at most once.
constexpr std::uint32_t default_step = 8;
constexpr std::uint32_t lowest_address = 8, highest_address = 2097151;
// The address codeword of these eight would be the idle codeword 0x7A89C197.
constexpr std::uint32_t idle_first = 2007664, idle_last = 2007671;

class SeriesPlan {
public:
    // The template (its addresses are the first pager's) and the options;
    // returns why the series is refused, or nothing. notes receives a line
    // for each position passed over.
    static std::optional<std::string> make(const Image& template_image, const SeriesOptions& options,
                                           SeriesPlan& plan, std::vector<std::string>& notes);
    // A series of the plan's rows, each row's values given over values
    // (the template's) and checked as image checks them: an individual
    // address on one pager only, a shared one never also individual, none
    // of the idle codeword's.
    static std::optional<std::string> make(const ImageValues& values, const Image& template_image,
                                           const PlanFile& file, SeriesPlan& plan);

    int count() const { return count_; }
    // Positions passed over for the idle codeword.
    int passed_over() const { return static_cast<int>(skipped_.size()); }
    // Pager k (1 to count()).
    Addresses addresses(int k) const;
    // The pager that a stepped address belongs to, with its letter (0 to 3),
    // or 0 when it belongs to none.
    int pager_of(std::uint32_t address, int& letter) const;
    // The address of that letter is the same on many pagers: not stepped,
    // or marked shared in the plan.
    bool shared(int letter) const { return plan_ ? shared_[letter] : step_[letter] == 0; }
    // Pager k's image as the series makes it: the template with its
    // addresses and checksum, or its row's.
    Image image_of(int k) const;
    // That image with the words that the series does not set (18, 58, 59
    // and 60 to 63) from the pager's own.
    Image image_for(int k, const Image& pager) const;
    const Image& template_image() const { return template_; }
    // The plan file's line of pager k, or 0 for a stepped series.
    std::size_t line_of(int k) const { return plan_ ? lines_[k - 1] : 0; }

    // The series' own record as the log's columns give it: the template's
    // CRC-32, the plan's or the steps, the number of pagers. A resumed
    // series must give the same.
    struct Record {
        std::string template_crc, plan_crc, step[4], pagers;
        bool operator==(const Record&) const = default;
    };
    Record record() const;

private:
    // The position in the unskipped stepping of pager k, and back.
    long raw_of(int k) const;
    Image template_{};
    std::uint32_t crc_ = 0;
    Addresses first_{};
    Addresses step_{};
    long raw_count_ = 0;           // positions stepped through, skipped ones included
    std::vector<long> skipped_;    // raw positions passed over, ascending
    int count_ = 0;
    // From a plan file: each pager's image and addresses, the file's line
    // and CRC, and the individual addresses with their pager, sorted.
    bool plan_ = false;
    std::uint32_t plan_crc_ = 0;
    bool shared_[4] = {};
    std::vector<Image> images_;
    std::vector<std::size_t> lines_;
    struct Own {
        std::uint32_t address;
        int pager, letter;
    };
    std::vector<Own> own_;
};

}  // namespace vx::cli
