/*
 * Asks the host through stat whether a path is a regular file or a folder and, when it is not,
 * gives the reason as text.
 */
#include "sim/host_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// The kind of `path` (links followed); false with the reason when there
// is nothing to ask.
bool HostStatus(const std::string& path, struct stat& status, std::string& why) {
    if (::stat(path.c_str(), &status) == 0) return true;
    // errno is read at once, before another library call can change it.
    why = std::strerror(errno);
    return false;
}

}  // namespace

bool IsRegularHostFile(const std::string& path, std::string& why) {
    struct stat status {};
    if (!HostStatus(path, status, why)) return false;
    if (S_ISDIR(status.st_mode)) {
        // stat succeeds on a folder, so the system's own text for this error is asked for by its
        // number.
        why = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file (a FIFO or a device)";
        return false;
    }
    return true;
}

bool IsHostFolder(const std::string& path, std::string& why) {
    struct stat status {};
    if (!HostStatus(path, status, why)) return false;
    if (!S_ISDIR(status.st_mode)) {
        why = "not a folder";
        return false;
    }
    return true;
}

}  // namespace sim
