// The CD-ROM module's status of its last device request, as the tests note
// it: the error code and "E" where the error bit is set ("2 E", "0 -").
#pragma once

#include <string>

#include "cdrom/cdrom.h"

namespace test {

inline std::string StatusNote() {
    const cdrom::Status& s = cdrom::DeviceStatus;
    return std::to_string(s.ErrorCode) + (s.Error ? " E" : " -");
}

}  // namespace test
