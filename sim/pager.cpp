#include "sim/pager.h"

namespace vx::sim {

std::unique_ptr<Pager> Pager::create(const PagerConfig& settings, platform::Clock& clock, std::string& error) {
    std::unique_ptr<Pager> pager(new Pager);
    const SimFaults& f = settings.faults;
    if (!settings.pager_none) {
        Words words;
        words.fill(0xFFFF);
        if (!settings.pager_path.empty()) {
            pager->file_ = ImageFile::open(settings.pager_path, words, error);
            if (!pager->file_) return nullptr;
        }
        pager->chip_ = std::make_unique<Eeprom93C46>(clock, settings.twp_us, words, pager->file_.get());
        pager->lines_ = pager->chip_.get();
        if (f.unplug_after > 0 || f.glitch_after > 0) {
            pager->contact_ = std::make_unique<ContactFaults>(*pager->chip_, f.unplug_after, f.glitch_after);
            pager->lines_ = pager->contact_.get();
        }
    }
    // These act at the adapter, so they hold with no pager plugged in too.
    if (f.do_stuck >= 0 || f.flip_rate > 0 || !f.misreads.empty()) {
        pager->data_out_ =
            std::make_unique<DataOutFaults>(pager->lines_, f.do_stuck, f.flip_rate, f.flip_seed, f.misreads);
        pager->lines_ = pager->data_out_.get();
    }
    return pager;
}

std::vector<std::string> Pager::diagnostics() const {
    std::vector<std::string> lines;
    if (file_) {
        if (std::string line = file_->diagnostic(); !line.empty()) lines.push_back(line);
        for (const std::string& line : file_->left_behind()) lines.push_back(line);
    }
    return lines;
}

}  // namespace vx::sim
