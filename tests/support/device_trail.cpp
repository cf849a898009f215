/*
 * Boils a run's log down to short strings, words parted by single blanks, so that a test can
 * compare a whole sequence of device requests or drive checks with one literal. Requests are first
 * named by their command and control codes, then folded or filtered, and joined at the end; a run
 * without any gives an empty string.
 */
#include "support/device_trail.h"

#include <stdint.h>

#include <vector>

#include "harness/result.h"

namespace test {

namespace {

std::string Kind(const sim::LogEntry& request) {
    // Byte 2 of a DOS request header is the command code. A header too short for it counts as
    // command 0, and an empty control block as 0xFF, which matches none of the named kinds.
    uint8_t command = request.header.size() > 2 ? static_cast<uint8_t>(request.header[2]) : 0;
    uint8_t control = request.controlBlock.empty() ? 0xFF : static_cast<uint8_t>(request.controlBlock[0]);
    if (command == 3 && control == 6) return "status";
    if (command == 3 && control == 10) return "info";
    if (command == 12 && control == 0) return "eject";
    if (command == 12 && control == 2) return "reset";
    if (command == 12 && control == 5) return "close";
    return "command " + std::to_string(command) + " control " + std::to_string(control);
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

}  // namespace

std::string RequestTrail(const sim::RunResult& result) {
    std::vector<std::string> kinds;
    for (const sim::LogEntry& request : harness::DeviceRequests(result)) {
        std::string kind = Kind(request);
        // Three status requests and an info become "status+ info": the second status adds the
        // plus, the third matches the form that already has it.
        if (!kinds.empty() && (kinds.back() == kind || kinds.back() == kind + "+"))
            kinds.back() = kind + "+";
        else
            kinds.push_back(kind);
    }
    return Joined(kinds);
}

std::string RequestDrives(const sim::RunResult& result) {
    std::vector<std::string> drives;
    for (const sim::LogEntry& request : harness::DeviceRequests(result)) {
        // CX counts drives from A: as 0, so E: shows as "4".
        std::string drive = std::to_string(request.in.cx);
        bool seen = false;
        for (const std::string& other : drives) seen = seen || other == drive;
        if (!seen) drives.push_back(drive);
    }
    return Joined(drives);
}

std::string DriveChecks(const sim::RunResult& result) {
    std::vector<std::string> drives;
    for (const sim::LogEntry& call : harness::Calls(result, 0x2F, 0x15))
        if (call.in.ax == 0x150B) drives.push_back(std::to_string(call.in.cx));
    return Joined(drives);
}

}  // namespace test
