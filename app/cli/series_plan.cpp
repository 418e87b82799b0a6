#include "app/cli/series_plan.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "eeprom/eeprom.h"
#include "platform/text/parse.h"

namespace vx::cli {
namespace {

const char letters[] = "ABCD";

std::string name(int letter) { return std::string("address ") + letters[letter]; }
std::string option(int letter, const char* tail = "") {
    return std::string("--address-") + static_cast<char>('a' + letter) + tail;
}

bool number(const std::optional<std::string>& text, unsigned long long max, unsigned long long& out) {
    return text && platform::parse_unsigned(*text, 10, max, out);
}

bool idle(std::uint32_t a) { return a >= idle_first && a <= idle_last; }

}  // namespace

std::optional<std::string> SeriesPlan::make(const Image& t, const SeriesOptions& o, SeriesPlan& plan,
                                            std::vector<std::string>& notes) {
    plan = SeriesPlan{};
    plan.template_ = t;
    const image::Bytes raw = image::encode(t);
    plan.crc_ = static_cast<std::uint32_t>(::crc32(0L, raw.data(), static_cast<uInt>(raw.size())));
    for (int s = 0; s < 4; ++s) {
        plan.first_[s] = address_of(t[2 * s], t[2 * s + 1]);
        unsigned long long step = s == 0 ? default_step : 0;
        if (o.step[s] && (!number(o.step[s], highest_address - lowest_address, step) || step == 0))
            return option(s, "-step") + " " + *o.step[s] + ": give a step of 1 to " +
                   std::to_string(highest_address - lowest_address);
        plan.step_[s] = static_cast<std::uint32_t>(step);
        const std::uint32_t a = plan.first_[s];
        if (step && (a < lowest_address || a > highest_address))
            return name(s) + " of the first pager is " + std::to_string(a) + "; a stepped address starts within " +
                   std::to_string(lowest_address) + " to " + std::to_string(highest_address) + ": give " + option(s);
        if (!step && idle(a))
            return name(s) + " " + std::to_string(a) + ", the same in every pager, is one of " +
                   std::to_string(idle_first) + " to " + std::to_string(idle_last) +
                   ", whose codeword is the idle codeword 0x7A89C197: no call could reach it";
    }
    if (o.count && o.until) return std::string("give --count or --until, not both");
    if (!o.count && !o.until) return std::string("give --count M (how many pagers) or --until N (the last address A)");

    // The raw positions whose stepped addresses fall on the idle codeword.
    for (int s = 0; s < 4; ++s) {
        if (!plan.step_[s] || plan.first_[s] > idle_last) continue;
        const long step = plan.step_[s], first = plan.first_[s];
        for (long r = std::max(0L, (static_cast<long>(idle_first) - first + step - 1) / step);
             first + r * step <= static_cast<long>(idle_last); ++r)
            plan.skipped_.push_back(r);
    }
    std::sort(plan.skipped_.begin(), plan.skipped_.end());
    plan.skipped_.erase(std::unique(plan.skipped_.begin(), plan.skipped_.end()), plan.skipped_.end());
    const auto skipped_below = [&](long r) {
        return static_cast<long>(std::lower_bound(plan.skipped_.begin(), plan.skipped_.end(), r) - plan.skipped_.begin());
    };

    unsigned long long n = 0;
    if (o.until) {
        if (!number(o.until, highest_address, n) || n < plan.first_[0] || (n - plan.first_[0]) % plan.step_[0] != 0) {
            const long below = n < plan.first_[0] ? -1 : static_cast<long>(plan.first_[0] + (n - plan.first_[0]) / plan.step_[0] * plan.step_[0]);
            return "--until " + *o.until + ": address A steps from " + std::to_string(plan.first_[0]) + " by " +
                   std::to_string(plan.step_[0]) + " and does not reach it" +
                   (below >= 0 ? " (it passes " + std::to_string(below) + " and " + std::to_string(below + plan.step_[0]) + ")"
                               : "");
        }
        plan.raw_count_ = static_cast<long>((n - plan.first_[0]) / plan.step_[0] + 1);
    } else {
        if (!number(o.count, highest_address, n) || n == 0)
            return "--count " + *o.count + ": give how many pagers, from 1";
        long r = static_cast<long>(n);
        while (r - skipped_below(r) < static_cast<long>(n)) ++r;
        plan.raw_count_ = r;
    }
    plan.skipped_.erase(std::lower_bound(plan.skipped_.begin(), plan.skipped_.end(), plan.raw_count_), plan.skipped_.end());
    plan.count_ = static_cast<int>(plan.raw_count_ - static_cast<long>(plan.skipped_.size()));
    for (int s = 0; s < 4; ++s) {
        if (!plan.step_[s]) continue;
        const unsigned long long last = plan.first_[s] + static_cast<unsigned long long>(plan.raw_count_ - 1) * plan.step_[s];
        if (last > highest_address)
            return name(s) + " would reach " + std::to_string(last) + " at the last pager, past " +
                   std::to_string(highest_address) + "; the series does not wrap around: give fewer pagers or a smaller step";
    }
    if (plan.count_ <= 0) return std::string("every position of the series falls on the idle codeword's addresses");
    for (long r : plan.skipped_) {
        std::string which;
        for (int s = 0; s < 4; ++s) {
            const std::uint32_t a = static_cast<std::uint32_t>(plan.first_[s] + r * plan.step_[s]);
            if (plan.step_[s] && idle(a)) which += (which.empty() ? "" : ", ") + name(s) + " " + std::to_string(a);
        }
        notes.push_back("passed over " + which + ": its codeword would be the idle codeword 0x7A89C197, which no pager answers");
    }

    // No address may go to two pagers, nor be one pager's own and every
    // pager's shared one.
    struct Use {
        std::uint32_t address;
        int pager, letter;
    };
    std::vector<Use> uses;
    for (int s = 0; s < 4; ++s)
        if (!plan.step_[s] && plan.first_[s] != 0) uses.push_back({plan.first_[s], 0, s});
    for (int k = 1; k <= plan.count_; ++k) {
        const Addresses a = plan.addresses(k);
        for (int s = 0; s < 4; ++s)
            if (plan.step_[s]) uses.push_back({a[s], k, s});
    }
    std::sort(uses.begin(), uses.end(), [](const Use& x, const Use& y) {
        return std::tie(x.address, x.pager, x.letter) < std::tie(y.address, y.pager, y.letter);
    });
    for (std::size_t u = 1; u < uses.size(); ++u) {
        const Use &x = uses[u - 1], &y = uses[u];
        if (x.address != y.address || (x.pager == 0 && y.pager == 0)) continue;
        const auto who = [](const Use& w) {
            return w.pager == 0 ? name(w.letter) + " of every pager" : name(w.letter) + " of pager " + std::to_string(w.pager);
        };
        return "address " + std::to_string(x.address) + " would be " + who(x) + " and " + who(y) +
               "; choose steps or first addresses that keep them apart";
    }
    return std::nullopt;
}

long SeriesPlan::raw_of(int k) const {
    long r = k - 1;
    for (long s : skipped_)
        if (s <= r) ++r;
    return r;
}

Addresses SeriesPlan::addresses(int k) const {
    const long r = raw_of(k);
    Addresses a{};
    for (int s = 0; s < 4; ++s) a[s] = static_cast<std::uint32_t>(first_[s] + r * step_[s]);
    return a;
}

int SeriesPlan::pager_of(std::uint32_t address, int& letter) const {
    for (int s = 0; s < 4; ++s) {
        if (!step_[s] || address < first_[s] || (address - first_[s]) % step_[s] != 0) continue;
        const long r = (address - first_[s]) / step_[s];
        if (r >= raw_count_ || std::binary_search(skipped_.begin(), skipped_.end(), r)) continue;
        letter = s;
        return static_cast<int>(r + 1 - (std::lower_bound(skipped_.begin(), skipped_.end(), r) - skipped_.begin()));
    }
    return 0;
}

Image SeriesPlan::image_for(int k, const Image& pager) const {
    Image w = template_;
    const Addresses a = addresses(k);
    for (int s = 0; s < 4; ++s) {
        w[2 * s] = static_cast<std::uint16_t>(address_high(a[s]));
        w[2 * s + 1] = static_cast<std::uint16_t>(address_low(a[s]));
    }
    unsigned sum = 0;
    for (int n = 0; n <= 16; ++n) sum += w[n];
    w[17] = static_cast<std::uint16_t>(sum & 0xFFFF);
    // Words the screen carries from the pager's last read without showing
    // them stay each pager's own when it holds an image of this program, as
    // F4 and then F1 would leave them; the four that nothing transfers stay
    // as they are.
    if (pager[19] == image_marker || pager[19] == lock_marker)
        for (int n : {18, 58, 59}) w[n] = pager[n];
    for (int n = 60; n < 64; ++n) w[n] = pager[n];
    return w;
}

std::string SeriesPlan::head() const {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", crc_);
    std::string line = std::string("# vxprog series; template CRC-32 ") + crc;
    for (int s = 0; s < 4; ++s) {
        line += "; " + name(s) + " " + std::to_string(first_[s]);
        if (step_[s]) line += " step " + std::to_string(step_[s]);
    }
    return line + "; " + std::to_string(count_) + (count_ == 1 ? " pager" : " pagers");
}

}  // namespace vx::cli
