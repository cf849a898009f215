// The host executables' options for the CD-ROM extension.
#include <gtest/gtest.h>

#include "host/machine_options.h"

namespace {

// Feeds argument lists to host::ParseMachineOptions and checks what comes back. The first table
// pairs accepted lists with the extension settings expected in the scenario; the second holds
// lists that must yield a non-empty error. Nothing is run on a simulated machine, and each list is
// parsed afresh.
TEST(HostOptions, TheCdromExtensionFromTheCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        bool installed;
        // High byte major, low byte minor as a binary number: 2.10 gives 0x020A, not 0x0210. With
        // "none" the extension is installed but has no version.
        std::optional<uint16_t> version;
        // Drives count from A = 0, so E is 4. An explicit --cdrom-drives wins over --cd in either
        // order.
        uint16_t count, first;
    } cases[] = {
        {{"--cd", "E=/tmp"}, true, 0x0217, 1, 4},
        {{"--cd", "g="}, true, 0x0217, 1, 6},
        {{}, true, 0x0217, 0, 0},  // as DOSBox's: there, without a drive
        {{"--cd", "E=/tmp", "--no-cdrom-extension"}, false, std::nullopt, 0, 0},
        {{"--cdrom-version", "2.10", "--cd", "E="}, true, 0x020A, 1, 4},
        {{"--cdrom-version", "2.20"}, true, 0x0214, 0, 0},
        {{"--cdrom-version", "0.00"}, true, 0x0000, 0, 0},
        {{"--cdrom-version", "255.99"}, true, 0xFF63, 0, 0},
        {{"--cdrom-version", "none"}, true, std::nullopt, 0, 0},
        {{"--cd", "E=", "--cdrom-drives", "26,0"}, true, 0x0217, 26, 0},
        {{"--cdrom-drives", "27,A"}, true, 0x0217, 27, 0},
        {{"--cdrom-drives", "1,z:"}, true, 0x0217, 1, 25},
        {{"--cdrom-drives", "1,26"}, true, 0x0217, 1, 26},
        {{"--cdrom-drives", "65535,65535"}, true, 0x0217, 0xFFFF, 0xFFFF},
        {{"--cdrom-drives", "0,4", "--cd", "E="}, true, 0x0217, 0, 4},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        host::Parsed parsed = host::ParseMachineOptions(c.arguments);
        ASSERT_EQ(parsed.error, "") << shown;
        const auto& extension = parsed.scenario.cdromExtension;
        // Fatal on a mismatch, so the dereferences below never meet an empty optional.
        ASSERT_EQ(extension.has_value(), c.installed) << shown;
        if (!c.installed) continue;
        EXPECT_EQ(extension->version, c.version) << shown;
        EXPECT_EQ(extension->driveCount, c.count) << shown;
        EXPECT_EQ(extension->firstDrive, c.first) << shown;
    }
}

TEST(HostOptions, ValuesTheExtensionOptionsRefuse) {
    // The minor version needs exactly two digits, the major must fit a byte, and the drives option
    // needs both parts, each within 16 bits.
    const std::vector<std::vector<std::string>> refused = {
        {"--cdrom-version", "2.1"},    {"--cdrom-version", "2"},      {"--cdrom-version", "2.100"},
        {"--cdrom-version", "x.10"},   {"--cdrom-version", "256.00"}, {"--cdrom-version", ".10"},
        {"--cdrom-drives", "1"},       {"--cdrom-drives", "1,"},      {"--cdrom-drives", ",4"},
        {"--cdrom-drives", "65536,0"}, {"--cdrom-drives", "1,EE"},    {"--cdrom-drives", "-1,0"},
        {"--cdrom-version"},
    };
    for (const std::vector<std::string>& arguments : refused) {
        host::Parsed parsed = host::ParseMachineOptions(arguments);
        // The last list has no second element to print.
        EXPECT_NE(parsed.error, "") << arguments[0] << " " << (arguments.size() > 1 ? arguments[1] : "");
    }
}

}  // namespace
