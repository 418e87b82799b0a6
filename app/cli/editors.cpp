#include "app/cli/editors.h"

#include "core/core.h"
#include "vxprog/pc_keys.h"

namespace vx::cli {

Editors::Editors() { reset_state(); }

// When the typed keys run out the editor would wait for a person; the run
// ends there, as a run of the screen ends when its keyboard is gone.
template <typename Editor>
bool Editors::run(int field, const std::string& keys, Editor editor) {
    typist_.clear();
    typist_.type(keys);
    list = static_cast<std::int16_t>(field);
    try {
        editor();
    } catch (const platform::ProcessExit&) {
        return false;
    }
    return true;
}

std::optional<refusal> Editors::enter(int field, const std::string& text, int width) {
    // A full field ends the entry by itself; an Enter after it would be taken
    // as a new attempt, an empty one, after a refusal.
    std::string keys = text.substr(1);
    // An entry that neither ends nor refuses leaves the refusal alone: it must
    // not report the one of the entry before.
    entry_reset();
    if (static_cast<int>(text.size()) < width) keys += static_cast<char>(key::enter);
    const bool over = run(field, keys, [&] { number_input(text[0], width); });
    // A refused address starts the entry over, which then waits for a key.
    if (!over && entry_refusal == refusal::none) return std::nullopt;
    return entry_refusal;
}

void Editors::step(int field) { run(field, "", [] { spf_value(); }); }

void Editors::type_message(const std::string& keys) {
    run(10, keys + static_cast<char>(key::tab), [] { message(); });
}

}  // namespace vx::cli
