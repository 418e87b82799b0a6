#include "sim/jig.h"

#include <fstream>

namespace vx::sim {
namespace {

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return "none";
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line.empty() ? "none" : line;
}

}  // namespace

Jig::Jig(std::string control_path, const PagerConfig& pager, platform::Clock& clock)
    : control_(std::move(control_path)), base_(pager), clock_(clock), line_("none") {}

void Jig::look() {
    const std::string line = first_line(control_);
    if (line == line_) return;
    if (pager_) {
        // A write cycle that has run its time has completed, as the real
        // chip completes it whether or not anyone looks.
        if (pager_->eeprom()) pager_->eeprom()->busy();
        for (const std::string& note : pager_->diagnostics()) notes_.push_back(note);
        pager_.reset();
    }
    line_ = line;
    if (line == "none") return;
    PagerConfig config = base_;
    const auto blank = line.find(' ');
    config.pager_path = line.substr(0, blank);
    if (blank != std::string::npos)
        if (auto why = parse_faults(line.substr(blank + 1), config.faults)) {
            notes_.push_back("the jig's control file " + control_ + " names the faults '" + line.substr(blank + 1) +
                             "': " + *why + "; the jig stays empty");
            return;
        }
    std::string error;
    pager_ = Pager::create(config, clock_, error);
    if (!pager_) {
        notes_.push_back("the jig stays empty: " + error);
        return;
    }
    // The pager comes in with CS low: what stands then is a level, and the
    // rise that made the jig look is an edge it sees.
    if (MicrowireChip* chip = pager_->lines()) chip->set_lines(powered_, false, sk_, di_);
}

void Jig::set_lines(bool powered, bool cs, bool sk, bool di) {
    if ((cs && !cs_) || (powered && !powered_)) {
        powered_ = powered;
        sk_ = sk;
        di_ = di;
        look();
    }
    powered_ = powered;
    cs_ = cs;
    sk_ = sk;
    di_ = di;
    if (pager_ && pager_->lines()) pager_->lines()->set_lines(powered, cs, sk, di);
}

int Jig::data_out() { return pager_ && pager_->lines() ? pager_->lines()->data_out() : -1; }

std::vector<std::string> Jig::diagnostics() const {
    std::vector<std::string> lines = notes_;
    if (pager_)
        for (const std::string& note : pager_->diagnostics()) lines.push_back(note);
    return lines;
}

}  // namespace vx::sim
