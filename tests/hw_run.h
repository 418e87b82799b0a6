// Runs the real program in-process on a hardware backend over the fake
// kernel, with the simulated ID writer and 93C46 behind the fake's ports: the
// probe, the start-up, optionally one word read at the first key wait, then Esc.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "tests/hw_fake_sys.h"
#include "app/program_settings.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "sim/bench_config.h"
#include "sim/id_writer.h"
#include "sim/eeprom93c46.h"
#include "platform/lines/port_face.h"
#include "tests/hw_fake_tree.h"

namespace vx::test {

struct HwRun {
    FakeTree tree;
    platform::FakeSys sys{tree.root()};
    platform::VirtualClock clock;
    sim::Eeprom93C46 chip{clock};
    sim::IdWriter writer{&chip};
    platform::FacePort adapter{&writer};   // a port with the ID writer on it
    platform::FacePort printer{nullptr};   // a port with nothing on it
    // The environment the adapter's settings come from.
    std::map<std::string, std::string> env{{"VXPROG_ADAPTER", "parport"}};
    std::unique_ptr<platform::PortBackend> backend;
    std::string error;
    std::vector<platform::Key> keys;  // pressed before the Esc that ends the run

    // What one run gave.
    int status = -1;
    std::vector<std::string> rows;        // the screen at the end, 25 rows of 80 characters
    std::vector<std::string> first_wait;  // the screen at the first key wait
    std::vector<std::string> status_rows; // row 20 at every key wait
    std::vector<std::string> diagnostics;
    std::int64_t word = -1;         // what the read at the first key wait gave

    // Runs the program; read_word >= 0 reads that word at the first key wait.
    // Returns false when the backend could not be made (error says why).
    bool run(int read_word = -1) {
        app::ProgramSettings settings;
        if (auto bad = app::read_program_settings(
                [&](const char* name) {
                    auto it = env.find(name);
                    return it == env.end() ? nullptr : it->second.c_str();
                },
                settings)) {
            error = *bad;
            return false;
        }
        platform::AdapterContext context{sys, clock};
        backend = settings.adapter_config().open(context, error);
        if (!backend) return false;
        platform::HeadlessFrontEnd front(false);
        platform::Machine machine(front, *backend, clock);
        for (const platform::Key& k : keys) front.push(k);
        front.push({27, 0, false});
        bool read_done = false;
        first_wait.clear();
        status_rows.clear();
        front.at_wait = [&](const platform::CellScreen& screen) {
            if (first_wait.empty()) first_wait = text_of(screen);
            status_rows.push_back(text_of(screen)[19]);
            if (read_word < 0 || read_done) return;
            read_done = true;
            std::uint32_t slot = 0;
            sys.log.push_back("-- read");
            vx::word_read(static_cast<std::uint16_t>(read_word), slot);
            sys.log.push_back("-- end");
            word = slot;
        };
        vx::reset_state();
        status = platform::run_system(machine, vx::main);
        rows = text_of(machine.screen);
        diagnostics = backend->diagnostics();
        return true;
    }
    // The end of the run: the backend lets go of the hardware.
    void finish() { backend.reset(); }

    bool warning_shown() const { return rows.size() == 25 && rows[10].substr(9, 8) == "Warning:"; }
    bool main_screen_shown() const {
        return first_wait.size() == 25 && first_wait[0].find("EEPROM Programmer") != std::string::npos;
    }
    static std::vector<std::string> text_of(const platform::CellScreen& screen) {
        std::vector<std::string> text;
        for (int y = 1; y <= 25; ++y) {
            std::string row;
            for (int x = 1; x <= 80; ++x) row += static_cast<char>(screen.at(x, y).ch);
            text.push_back(row);
        }
        return text;
    }
    // The log between "-- read" and "-- end".
    std::vector<std::string> read_part() const {
        std::vector<std::string> part;
        bool in = false;
        for (const std::string& l : sys.log) {
            if (l == "-- end") break;
            if (in) part.push_back(l);
            if (l == "-- read") in = true;
        }
        return part;
    }
};

inline bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace vx::test
