#include "app/cli/command_bodies.h"

#include <cstdio>

#include "app/cli/image_io.h"
#include "app/cli/report_json.h"
#include "app/cli/session.h"
#include "app/cli/standard_output.h"
#include "app/cli/status.h"
#include "app/cli/stop_signals.h"
#include "platform/adapter.h"
#include "platform/sys/sys.h"

namespace vx::cli {
namespace {

PortsEntry survey_and_probe(const platform::AdapterRow& row, const app::ProgramSettings& settings) {
    PortsEntry e;
    e.name = row.name;
    e.description = row.description;
    if (row.has_survey) {
        platform::RealSys sys;
        platform::VirtualClock clock;
        platform::AdapterContext context{sys, clock};
        e.found = settings.adapters.at(&row)->survey(context);
    }
    std::string error;
    std::unique_ptr<Session> session = Session::open(settings, error, &row);
    if (!session) {
        e.refused = error;
        return e;
    }
    e.opened = session->opened();
    e.answers = session->start();
    e.clip = session->clip();
    if (e.answers) {
        e.base = session->base();
        e.device = session->device();
        if (e.clip) {
            // The chip answers a READ with its dummy 0, through the system's
            // own link; the adapter has no frame of its own to ask with.
            Image word{};
            session->read_words(0, 1, word, {});
            e.chip_answers = session->chip_answered();
        }
    } else {
        session->release_probed();
    }
    // What the adapter measured on its way in (a cable's clock), before the
    // release adds its own notes.
    e.facts = session->facts();
    session->finish();
    e.notes = session->notes();
    return e;
}

// The entry's lines with the settings -p gave named as -p gave them.
void as_typed(const app::AdapterChoice& choice, PortsEntry& e) {
    for (std::vector<std::string>* lines : {&e.found, &e.facts, &e.notes})
        for (std::string& line : *lines) line = app::as_typed(choice, line);
    if (e.refused) e.refused = app::as_typed(choice, *e.refused);
}

std::string text_of(const PortsEntry& e) {
    std::string text = e.name + ": " + e.description + "\n";
    for (const std::string& line : e.found) text += "  " + line + "\n";
    if (e.refused) return text + "  cannot be opened: " + *e.refused + "\n";
    if (e.answers) {
        char at[48];
        std::snprintf(at, sizeof at, e.clip ? "  a clip on the chip at 0x%X" : "  the ID writer answers at 0x%X", e.base);
        text += at + (e.device.empty() ? std::string() : " on " + e.device) + "\n";
        if (e.chip_answers)
            text += *e.chip_answers ? std::string("  a chip answers on the clip\n")
                                    : std::string("  no chip on the clip: ") + clip_advice + "\n";
    } else if (!e.opened) {
        text += "  no device opened, so nothing answers the probe\n";
    } else {
        text += e.clip ? "  the clip's programmer does not answer\n" : "  no ID writer answers the probe\n";
    }
    for (const std::string& line : e.facts) text += "  " + line + "\n";
    for (const std::string& line : e.notes) text += "  " + line + "\n";
    return text;
}

}  // namespace

int command_ports(const Options& o, const app::ProgramSettings& settings) {
    std::vector<PortsEntry> entries;
    // -p lists the adapter it names only.
    for (const platform::AdapterRow* row : platform::adapter_rows()) {
        if (o.adapter && row != o.adapter->row) continue;
        entries.push_back(survey_and_probe(*row, settings));
        if (o.adapter) as_typed(*o.adapter, entries.back());
        // Each adapter is told as soon as it is done: a probe may take a while.
        if (!o.json)
            if (int s = put_out(text_of(entries.back()))) return s;
        if (stop_signal()) break;
    }
    return o.json ? put_out(ports_json(entries)) : ok;
}

}  // namespace vx::cli
