#include "app/cli/version.h"

#include "app/cli/show.h"
#include "platform/adapter.h"
#include "platform/voice.h"
#include "vxprog/version.h"

namespace vx::cli {

std::string version_text() {
    std::string adapters;
    for (const platform::AdapterRow* row : platform::adapter_rows()) adapters += std::string(adapters.empty() ? "" : ", ") + row->name;
    return std::string(platform::program_name) + " " + VXPROG_VERSION + " (commit " + VXPROG_COMMIT + ")\nadapters: " + adapters +
           "\nshow --json: " + (json_output() ? "yes" : "no (built without nlohmann-json)");
}

}  // namespace vx::cli
