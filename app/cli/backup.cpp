#include "app/cli/backup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "eeprom/eeprom.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

std::optional<std::string> home_state(std::string& dir) {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // XDG_STATE_HOME must be an absolute path; a relative one is passed over.
    if (xdg && xdg[0] == '/') {
        dir = xdg;
        return std::nullopt;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = ::getpwuid(::getuid());
        if (!pw || !pw->pw_dir || pw->pw_dir[0] != '/')
            return std::string("no home directory for the backup; set XDG_STATE_HOME or HOME, or give --no-backup");
        home = pw->pw_dir;
    }
    dir = std::string(home) + "/.local/state";
    return std::nullopt;
}

// Each step of the path made if missing; the last with mode 0700.
std::optional<std::string> make_dirs(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        const bool last = at == path.size();
        if (::mkdir(part.c_str(), last ? 0700 : 0755) != 0 && errno != EEXIST)
            return "cannot make the backup directory '" + platform::shown_value(part) + "': " + std::strerror(errno);
    }
    // The backups hold a pager's words: another user who can write the
    // directory could put a file of his own in their place.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "the backup directory '" + platform::shown_value(path) + "': " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "the backup directory '" + platform::shown_value(path) + "' is a symbolic link; make it a directory of your own";
    if (!S_ISDIR(st.st_mode)) return "the backup directory '" + platform::shown_value(path) + "' is not a directory";
    if (st.st_uid != ::geteuid())
        return "the backup directory '" + platform::shown_value(path) + "' belongs to user " + std::to_string(st.st_uid) +
               ", not to you; make it a directory of your own";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "the backup directory '" + platform::shown_value(path) + "' can be written by others than you; chmod go-w it";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> save_backup(const Image& image, std::string& path) {
    std::string base;
    if (auto why = home_state(base)) return why;
    const std::string dir = base + "/vxprog/backups";
    if (auto why = make_dirs(dir)) return why;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::uint32_t a = address_of(image[0], image[1]);
    for (int counter = 1; counter < 1000; ++counter) {
        path = dir + "/" + stamp + "-" + std::to_string(counter) + "-A" + std::to_string(a) + ".img";
        auto why = save_new_image(path, image);
        if (!why) return std::nullopt;
        if (errno != EEXIST) return "the backup could not be written: " + *why;
    }
    return "the backup could not be written: " + dir + " holds too many backups of this second";
}

}  // namespace vx::cli
