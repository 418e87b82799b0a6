// An FTDI cable on the chip model, in-process: the model of an FT232R or an
// FT232H with the ID writer and the pager's EEPROM on its pins, reached
// through libftdi's part on the model, opened by the adapter as the program
// opens it. The times at the pins come from the model's clock.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ftdi/ftdi_open.h"
#include "adapters/ftdi/ftdi_stream.h"
#include "platform/lines/clip_lines.h"
#include "platform/lines/port_face.h"
#include "sim/ftdi/ftdi_chip.h"
#include "tests/cable_run.h"
#include "tests/cable_writer.h"
#include "tests/ftdi_model_link.h"
#include "tests/wait_check.h"
#include "vxprog/idwriter.h"

namespace vx::test {

struct ModelRig {
    // transfer_us: the bus's cost of a transfer (1 ms at full speed, 125 us
    // at high speed), with up to a quarter more of jitter.
    // ratio: the chip's bit-bang clock as a multiple of its baud rate.
    // twp_us: the EEPROM's write cycle.
    explicit ModelRig(sim::ftdi::Part part, unsigned transfer_us, bool host_timing = false, double clock_speed = 1.0,
                      std::uint32_t seed = 1, int ratio = 16, unsigned twp_us = sim::Eeprom93C46::default_twp_us)
        : chip({part, "A10K3", transfer_us, seed, clock_speed, 0x00, ratio}), pager(chip.pins_clock(), twp_us) {
        chip.on_pins = [this](std::uint8_t levels, std::uint64_t) { writer.set_pins(levels); };
        chip.read_pin = [this](int pin) { return writer.level(pin); };
        chip.tick_log = &ticks;
        chip.pin_read_log = &pin_reads;
        config.pins = adapters::ftdi::default_ftdi_pins();
        config.host_timing = host_timing;
        writer.wire(config.pins);
    }
    // A clip on the chip instead of the ID writer: the cable's clip map
    // (VXPROG_PINS=clip), the chip powered by the cable.
    void wire_clip() {
        (void)platform::parse_pin_map(adapters::ftdi::FtdiConfig::clip_pins_text, config.pins);
        writer.clip = true;
        writer.wire(config.pins);
    }
    std::unique_ptr<platform::PortBackend> open() {
        auto l = std::make_unique<ModelLink>(host, std::vector<ModelLink::Cable>{{1, 4, &chip}});
        link = l.get();
        link->host_delay_max_us = host_delay_us;
        link->delay_one_in = host_delay_one_in;
        if (open_hook) open_hook(*link);
        std::unique_ptr<platform::PortBackend> backend =
            adapters::ftdi::open_ftdi(config, std::move(l), host, error, &found);
        opened_pin_reads = pin_reads.size();
        if (!backend) return backend;
        auto* face = static_cast<platform::PortFace*>(backend.get());
        platform::LineDriver* lines = face->port_at(idwriter::bases[0])->driver();
        if (auto* clip = dynamic_cast<platform::ClipLines*>(lines)) lines = &clip->pins();
        stream = dynamic_cast<adapters::ftdi::FtdiStream*>(lines);
        if (stream) stream->sample_log = &sampled;
        return backend;
    }
    // When each status read of the run sampled the pins, at the chip (the
    // open's own reads left out).
    std::vector<std::uint64_t> samples_us() const {
        if (config.host_timing) return {pin_reads.begin() + static_cast<long>(opened_pin_reads), pin_reads.end()};
        std::vector<std::uint64_t> t;
        for (std::uint64_t pos : sampled) t.push_back(pos < ticks.size() ? ticks[pos] : ~std::uint64_t{0});
        return t;
    }

    platform::VirtualClock host;
    sim::ftdi::Chip chip;
    ImagePager pager;
    CableWriter writer{chip.pins_clock(), pager.chip.get()};
    adapters::ftdi::FtdiConfig config;
    // The host late from the open on, by up to this at one call in
    // host_delay_one_in; open_hook sees the link before the open.
    std::uint64_t host_delay_us = 0;
    unsigned host_delay_one_in = 8;
    std::function<void(ModelLink&)> open_hook;
    std::string error;
    adapters::ftdi::ClockFinding found;
    ModelLink* link = nullptr;
    adapters::ftdi::FtdiStream* stream = nullptr;
    std::vector<std::uint64_t> ticks, sampled, pin_reads;
    std::size_t opened_pin_reads = 0;  // made by the open (a clip's check of the pull-up)
};

}  // namespace vx::test
