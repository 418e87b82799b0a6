// The screen's own editors, run without a screen on values given on the
// command line.
//
// The command line has no rules of its own for a value: it types the value
// into the editor of its field, as an operator would, so that the command
// line and the screen take and refuse the same values, and the editors' own
// checks (the addresses' range, the synthesizer's N and R) are the only ones.
// What an entry refused comes back as the entry's own value, never as text
// read off the screen.
#pragma once
#include <optional>
#include <string>

#include "app/cli/typist.h"
#include "edit/edit.h"
#include "platform/lines/port_face.h"
#include "platform/machine.h"

namespace vx::cli {

class Editors {
public:
    // The system from its start values, on a machine that shows no screen
    // and drives no port.
    Editors();
    Editors(const Editors&) = delete;
    Editors& operator=(const Editors&) = delete;

    // Types text into the digit entry of field (1 to 4, an address; 9, the
    // frequency) of width places, and Enter when it is shorter; text begins
    // with a digit.
    // What the entry refused, refusal::none when it took the value; empty
    // when it neither took nor refused it.
    std::optional<refusal> enter(int field, const std::string& text, int width);
    // Space on an option field (5 to 8): the field's next state.
    void step(int field);
    // Overtypes the greeting message with keys, the characters of its four
    // lines, and leaves it with Tab.
    void type_message(const std::string& keys);

private:
    // False when the editor still waited for a key after the last one typed.
    template <typename Editor>
    bool run(int field, const std::string& keys, Editor editor);

    Typist typist_;
    platform::PortFace no_port_{{}};
    platform::VirtualClock clock_;
    platform::Machine machine_{typist_, no_port_, clock_};
    platform::MachineScope scope_{machine_};
};

}  // namespace vx::cli
