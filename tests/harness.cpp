#include "tests/harness.h"

#include <stdexcept>

#include "core/core.h"

namespace vx::test {

namespace {

std::unique_ptr<sim::Pager> make_pager(const HarnessOptions& options, platform::Clock& clock) {
    if (!options.sim) return nullptr;
    std::string error;
    std::unique_ptr<sim::Pager> pager = sim::Pager::create(*options.sim, clock, error);
    if (!pager) throw std::runtime_error(error);
    return pager;
}

}  // namespace

platform::PortBackend& Harness::pick(HarnessOptions& options, sim::SimBus& bus) {
    return options.backend ? *options.backend : bus;
}

Harness::Harness(HarnessOptions options)
    : pager_(make_pager(options, clock_)),
      bus_(options.ports, pager_ ? pager_->lines() : nullptr, &clock_),
      machine_(front_, pick(options, bus_), clock_, options.normal_attribute) {
    machine_.ports.set_pic_mask(options.pic_mask);
    machine_.ports.observe(this);
    for (platform::PortObserver* o : options.observers) machine_.ports.observe(o);
    machine_.settings = options.system;
}

Harness::~Harness() {
    if (started_) {
        front_.stop();
        thread_.join();
    }
}

void Harness::start() {
    started_ = true;
    thread_ = std::thread([this] {
        platform::MachineScope scope(machine_);
        reset_state();
        try {
            vx::main();
        } catch (const platform::ProcessExit& e) {
            status_ = e.status;
        } catch (const platform::HeadlessStop&) {
        }
        front_.finish();
    });
    front_.wait_idle();
}

void Harness::push(platform::Key k) {
    front_.push(k);
    front_.wait_idle();
}

void Harness::press(int code) { push({static_cast<std::uint8_t>(code), 0, false}); }
void Harness::extended(int scan) { push({0, static_cast<std::uint8_t>(scan), false}); }
void Harness::type(const std::string& text) {
    for (const char c : text) press(static_cast<unsigned char>(c));
}
void Harness::paste(const std::string& text) {
    front_.paste(text);
    front_.wait_idle();
}
void Harness::hang_up() { push({0, 0, true}); }

std::string Harness::text(int row) const { return text(1, row, 80); }

std::string Harness::text(int x, int y, int length) const {
    std::string s;
    for (int k = 0; k < length; ++k) s += static_cast<char>(screen().at(x + k, y).ch);
    return s;
}

void Harness::on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    log_.push_back({true, port, value, t_us});
}
void Harness::on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    log_.push_back({false, port, value, t_us});
}

}  // namespace vx::test
