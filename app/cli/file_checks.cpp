#include "app/cli/file_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/cli/decode.h"
#include "eeprom/eeprom.h"
#include "image/file.h"
#include "platform/fd.h"

namespace vx::cli {

std::optional<std::string> image_check(const Image& image) {
    const Fields f = decode(image);
    if (f.marker != image_marker && f.marker != lock_marker)
        return "word 19 is " + hex4(f.marker) + ", neither the image marker 0xAAAA nor the lock marker 0x5AA5";
    if (f.checksum != f.sum)
        return "word 17 is " + hex4(f.checksum) + ", not the checksum " + hex4(f.sum) + " of words 0 to 16";
    if (!f.signature_ours) return "word 57 is " + hex4(f.signature) + ", not this program's signature";
    return std::nullopt;
}

std::optional<std::string> output_check(const std::string& path, bool force) {
    if (auto why = output_refusal(path, force)) return why;
    if (path == "-") return std::nullopt;
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = ".";
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot write '" + image::shown_path(path) + "': its directory " + image::shown_path(dir.string()) +
               " is missing or not writable";
    // access() says yes to root everywhere; a file made and taken away
    // again tells whether one can be made there (not in /proc, not on a
    // read-only mount) before the pager is read for it.
    const std::string probe = (dir / (".vxprog-probe-" + std::to_string(::getpid()))).string();
    if (!platform::Fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)))
        return "cannot create '" + image::shown_path(path) + "': " + std::strerror(errno);
    ::unlink(probe.c_str());
    return std::nullopt;
}

}  // namespace vx::cli
