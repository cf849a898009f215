#include "sim/host_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sim {

bool IsRegularHostFile(const std::string& path, std::string& why) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        why = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file (a FIFO or a device)";
        return false;
    }
    return true;
}

}  // namespace sim
