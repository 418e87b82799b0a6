// The jig of a bench where pagers come and go: a control file says which
// virtual pager sits in it. The file holds one line, "none" for an empty jig
// (as does a missing or empty file), or the path of the pager's image file,
// optionally followed by a blank and that pager's own fault list (as
// VXPROG_SIM_FAULTS gives it, in place of the bench's). Whoever plays the
// operator rewrites the file: the jig looks at it each time CS rises and
// each time the supply comes, and on a change the pager in it goes (its
// write cycle, if one is still running, lost as when it is pulled out) and
// the named one comes in.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/bench_config.h"
#include "sim/microwire.h"
#include "sim/pager.h"

namespace vx::sim {

class Jig final : public MicrowireChip {
public:
    // pager: the bench's settings for every pager (write cycle, faults).
    Jig(std::string control_path, const PagerConfig& pager, platform::Clock& clock);

    void set_lines(bool powered, bool cs, bool sk, bool di) override;
    int data_out() override;

    // The pager in the jig now, or nullptr.
    Pager* pager() { return pager_.get(); }
    // Pagers that could not be put in, and the pagers' own reports.
    std::vector<std::string> diagnostics() const;

private:
    void look();

    const std::string control_;
    const PagerConfig base_;
    platform::Clock& clock_;
    std::string line_;  // the control file's line behind the pager in the jig
    std::unique_ptr<Pager> pager_;
    std::vector<std::string> notes_;
    bool powered_ = false, cs_ = false, sk_ = false, di_ = false;
};

}  // namespace vx::sim
