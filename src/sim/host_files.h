// The host's files behind the simulated PC: what it can read as a file,
// and what can back a drive.
#pragma once

#include <string>

namespace sim {

// `path` (links followed) is a regular file; false with the reason: a
// folder, or no regular file at all (a FIFO waits for a writer and a
// device such as /dev/zero never ends, so neither is read as a file).
bool IsRegularHostFile(const std::string& path, std::string& why);
// `path` (links followed) is a folder, one that a drive can be backed by;
// false with the reason.
bool IsHostFolder(const std::string& path, std::string& why);

}  // namespace sim
