#include "app/cli/series_plan.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// A refusal of a value the plan's row gave, worded for the plan: its
// column's name where the refusal names the option ("--message: line 1
// holds" becomes "message, its line 1 holds").
std::string plan_words(std::string why, const ImageValues& row) {
    const std::pair<const char*, const std::optional<std::string>*> given[] = {
        {"--address-a", &row.address[0]}, {"--address-b", &row.address[1]}, {"--address-c", &row.address[2]},
        {"--address-d", &row.address[3]}, {"--baud", &row.baud},           {"--antenna", &row.antenna},
        {"--polarity", &row.polarity},    {"--language", &row.language},   {"--frequency", &row.frequency},
        {"--message", &row.message}};
    for (const auto& [option, value] : given) {
        const std::size_t n = std::strlen(option);
        if (!*value || why.compare(0, n, option) != 0 || (why.size() > n && why[n] != ' ' && why[n] != ':')) continue;
        std::string column = option + 2;
        std::replace(column.begin(), column.end(), '-', '_');
        if (why.compare(n, 7, ": line ") == 0) return column + ", its" + why.substr(n + 1);
        return column + why.substr(n);
    }
    return why;
}

bool idle(std::uint32_t a) { return a >= idle_first && a <= idle_last; }

// The template's CRC-32 (zlib's) over the bytes of its raw file.
std::uint32_t crc_of(const Image& t) {
    const image::Bytes raw = image::encode(t);
    return static_cast<std::uint32_t>(::crc32(0L, raw.data(), static_cast<uInt>(raw.size())));
}

}  // namespace

std::optional<std::string> SeriesPlan::make(const Image& t, const SeriesOptions& o, SeriesPlan& plan,
                                            std::vector<std::string>& notes) {
    plan = SeriesPlan{};
    plan.template_ = t;
    plan.crc_ = crc_of(t);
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
    if (plan_) {
        const Image& w = images_[k - 1];
        return {address_of(w[0], w[1]), address_of(w[2], w[3]), address_of(w[4], w[5]), address_of(w[6], w[7])};
    }
    const long r = raw_of(k);
    Addresses a{};
    for (int s = 0; s < 4; ++s) a[s] = static_cast<std::uint32_t>(first_[s] + r * step_[s]);
    return a;
}

int SeriesPlan::pager_of(std::uint32_t address, int& letter) const {
    if (plan_) {
        const auto at = std::lower_bound(own_.begin(), own_.end(), address,
                                         [](const Own& o, std::uint32_t a) { return o.address < a; });
        if (at == own_.end() || at->address != address) return 0;
        letter = at->letter;
        return at->pager;
    }
    for (int s = 0; s < 4; ++s) {
        if (!step_[s] || address < first_[s] || (address - first_[s]) % step_[s] != 0) continue;
        const long r = (address - first_[s]) / step_[s];
        if (r >= raw_count_ || std::binary_search(skipped_.begin(), skipped_.end(), r)) continue;
        letter = s;
        return static_cast<int>(r + 1 - (std::lower_bound(skipped_.begin(), skipped_.end(), r) - skipped_.begin()));
    }
    return 0;
}

Image SeriesPlan::image_of(int k) const {
    if (plan_) return images_[k - 1];
    Image w = template_;
    const Addresses a = addresses(k);
    for (int s = 0; s < 4; ++s) {
        w[2 * s] = static_cast<std::uint16_t>(address_high(a[s]));
        w[2 * s + 1] = static_cast<std::uint16_t>(address_low(a[s]));
    }
    unsigned sum = 0;
    for (int n = 0; n <= 16; ++n) sum += w[n];
    w[17] = static_cast<std::uint16_t>(sum & 0xFFFF);
    return w;
}

Image SeriesPlan::image_for(int k, const Image& pager) const {
    Image w = image_of(k);
    // Words that the screen carries from the pager's last read without
    // showing them, whatever that read found in word 19, as F4 and then F1
    // leave them: their meaning on another system's pager is unknown, and
    // an erased pager keeps them erased. Nothing transfers 60 to 63.
    for (int n : {18, 58, 59, 60, 61, 62, 63}) w[n] = pager[n];
    return w;
}

SeriesPlan::Record SeriesPlan::record() const {
    const auto hex = [](std::uint32_t crc) {
        char t[16];
        std::snprintf(t, sizeof t, "%08X", crc);
        return std::string(t);
    };
    Record r;
    r.template_crc = hex(crc_);
    if (plan_) r.plan_crc = hex(plan_crc_);
    else
        for (int s = 0; s < 4; ++s) r.step[s] = std::to_string(step_[s]);
    r.pagers = std::to_string(count_);
    return r;
}

std::optional<std::string> SeriesPlan::make(const ImageValues& values, const Image& t, const PlanFile& file,
                                            SeriesPlan& plan) {
    plan = SeriesPlan{};
    plan.template_ = t;
    plan.crc_ = crc_of(t);
    plan.plan_ = true;
    plan.plan_crc_ = file.crc;
    const std::string at = "--plan " + file.path + ", ";
    // A column left out is the template's address on every pager.
    for (int s = 0; s < 4; ++s) plan.shared_[s] = !file.has[s] || file.shared[s];
    struct Use {
        std::uint32_t address;
        int pager, letter;
        bool shared;
    };
    std::vector<Use> uses;
    for (const PlanRow& row : file.rows) {
        const int k = static_cast<int>(plan.images_.size()) + 1;
        const std::string where = at + "line " + std::to_string(row.line) + " (pager " + std::to_string(k) + "): ";
        ImageValues v = values;
        const ImageValues& r = row.values;
        for (int s = 0; s < 4; ++s)
            if (r.address[s]) v.address[s] = r.address[s];
        for (auto [to, from] : {std::pair{&v.baud, &r.baud}, {&v.antenna, &r.antenna}, {&v.polarity, &r.polarity},
                                {&v.language, &r.language}, {&v.frequency, &r.frequency}, {&v.message, &r.message}})
            if (*from) *to = *from;
        Image w{};
        if (auto why = build_image(v, w)) return where + plan_words(*why, r);
        plan.images_.push_back(w);
        plan.lines_.push_back(row.line);
        const Addresses a = plan.addresses(k);
        if (a[0] == 0) return where + "address A is 0: each pager needs its own address A, 8 to 2097151";
        for (int s = 0; s < 4; ++s) {
            if (a[s] == 0) continue;
            if (idle(a[s]))
                return where + name(s) + " " + std::to_string(a[s]) + " is one of " + std::to_string(idle_first) +
                       " to " + std::to_string(idle_last) +
                       ", whose codeword is the idle codeword 0x7A89C197: no call could reach it";
            uses.push_back({a[s], k, s, plan.shared_[s]});
        }
    }
    plan.count_ = plan.raw_count_ = static_cast<int>(plan.images_.size());

    std::sort(uses.begin(), uses.end(), [](const Use& x, const Use& y) {
        return std::tie(x.address, x.shared, x.pager, x.letter) < std::tie(y.address, y.shared, y.pager, y.letter);
    });
    for (std::size_t u = 1; u < uses.size(); ++u) {
        // Individual ones sort first: a pair that is not both shared holds
        // an individual address.
        const Use &x = uses[u - 1], &y = uses[u];
        if (x.address != y.address || (x.shared && y.shared)) continue;
        const auto who = [&](const Use& w) {
            return name(w.letter) + (w.shared ? " (shared)" : "") + " of pager " + std::to_string(w.pager) +
                   " (line " + std::to_string(plan.line_of(w.pager)) + ")";
        };
        return at + "address " + std::to_string(x.address) + " is " + who(x) + " and " + who(y) +
               (y.shared ? ": an address shared by pagers cannot also be one pager's own"
                         : ": an individual address goes to one pager only (a group address goes in a column "
                           "whose name ends with \"" + std::string(shared_mark) + "\")");
    }
    for (const Use& u : uses)
        if (!u.shared) plan.own_.push_back({u.address, u.pager, u.letter});
    return std::nullopt;
}

}  // namespace vx::cli
