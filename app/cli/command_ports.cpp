#include "app/cli/command_bodies.h"

#include <cstdio>

#include "app/cli/image_io.h"
#include "app/cli/session.h"
#include "app/cli/status.h"
#include "app/cli/stop_signals.h"
#include "platform/adapter.h"
#include "platform/sys/sys.h"

namespace vx::cli {

int command_ports(const Options&, const app::ProgramSettings& settings) {
    for (const platform::AdapterRow* row : platform::adapter_rows()) {
        std::printf("%s: %s\n", row->name, row->description);
        if (row->has_survey) {
            platform::RealSys sys;
            platform::VirtualClock clock;
            platform::AdapterContext context{sys, clock};
            for (const std::string& line : settings.adapters.at(row)->survey(context))
                std::printf("  %s\n", line.c_str());
        }
        std::string error;
        std::unique_ptr<Session> session = Session::open(settings, error, row);
        if (!session) {
            std::printf("  cannot be opened: %s\n", error.c_str());
            continue;
        }
        if (session->start() && session->clip()) {
            const std::string device = session->device();
            std::printf("  a clip on the chip at 0x%X%s\n", session->base(), device.empty() ? "" : (" on " + device).c_str());
            // The chip answers a READ with its dummy 0, through the system's
            // own link; the adapter has no frame of its own to ask with.
            Image word{};
            session->read_words(0, 1, word, {});
            if (session->chip_answered())
                std::printf("  a chip answers on the clip\n");
            else
                std::printf("  no chip on the clip: %s\n", clip_advice);
        } else if (session->base()) {
            const std::string device = session->device();
            std::printf("  the ID writer answers at 0x%X%s\n", session->base(),
                        device.empty() ? "" : (" on " + device).c_str());
        }
        else {
            std::printf(session->clip() ? "  the clip's programmer does not answer\n" : "  no ID writer answers the probe\n");
            session->release_probed();
        }
        session->finish();
        for (const std::string& line : session->notes()) std::printf("  %s\n", line.c_str());
        if (stop_signal()) break;
    }
    return ok;
}

}  // namespace vx::cli
