// The virtual pager as its configuration describes it: its EEPROM (held in
// memory, or kept in an image file, or none at all), the write cycle time,
// and the faults of the bench between it and the adapter.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/bench_config.h"
#include "sim/eeprom93c46.h"
#include "sim/faults.h"
#include "sim/image_file.h"
#include "sim/microwire.h"

namespace vx::sim {

class Pager {
public:
    // Returns nullptr and says why in error when the image file is refused.
    static std::unique_ptr<Pager> create(const PagerConfig& config, platform::Clock& clock, std::string& error);

    // What the adapter's EEPROM lines reach, faults included; nullptr when
    // nothing is there at all.
    MicrowireChip* lines() { return lines_; }
    // The chip itself; nullptr for VXPROG_PAGER=none.
    Eeprom93C46* eeprom() { return chip_.get(); }
    ImageFile* image_file() { return file_.get(); }
    ContactFaults* contact_faults() { return contact_.get(); }
    DataOutFaults* data_out_faults() { return data_out_.get(); }

    // What went wrong during the run, one line each.
    std::vector<std::string> diagnostics() const;

private:
    Pager() = default;

    std::unique_ptr<ImageFile> file_;
    std::unique_ptr<Eeprom93C46> chip_;
    std::unique_ptr<ContactFaults> contact_;
    std::unique_ptr<DataOutFaults> data_out_;
    MicrowireChip* lines_ = nullptr;
};

}  // namespace vx::sim
