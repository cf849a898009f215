// The BIOS data area as the modules name it (pc/bios_data_area.h) and as
// the simulated PC keeps it (sim/memory_map.h): each field the modules read
// lies where the simulated BIOS writes it.
#include <gtest/gtest.h>

#include "pc/bios_data_area.h"
#include "sim/memory_map.h"

namespace {

TEST(MemoryMap, TheModulesBiosFieldsLieWhereTheSimulatedBiosKeepsThem) {
    struct Row {
        const char* name;
        uint16_t moduleOffset;
        uint32_t simulated;
    } rows[] = {
        {"first serial port", pc::bios::FirstSerialPort, sim::bda::SerialPort1},
        {"shift flags", pc::bios::ShiftFlags, sim::bda::ShiftFlags},
        {"video mode", pc::bios::VideoMode, sim::bda::VideoMode},
        {"column count", pc::bios::ColumnCount, sim::bda::ColumnCount},
        {"cursor of page 0", pc::bios::CursorOfPage0, sim::bda::CursorOfPage0},
        {"active page", pc::bios::ActivePage, sim::bda::ActivePage},
        {"CRT controller port", pc::bios::CrtcAddressPort, sim::bda::CrtcPort},
        {"tick count", pc::bios::TickCount, sim::bda::TickCount},
        {"video control", pc::bios::VideoControl, sim::bda::VideoInfo},
    };
    for (const Row& row : rows) EXPECT_EQ(pc::bios::Field(row.moduleOffset).Linear(), row.simulated) << row.name;
}

// The fixed addresses of the emulated CPU lie where nothing else of the
// map does: the return sentinel in the ROM past every interrupt's entry and
// below the model byte, DOS's stack between the BIOS data area and the
// first resident program.
TEST(MemoryMap, TheCpusFixedAddressesLieApartFromTheRest) {
    uint32_t sentinel = sim::rom::ReturnSentinel.Linear();
    EXPECT_GE(sentinel, sim::rom::EntryOf(0xFF).Linear() + 4);
    EXPECT_LT(sentinel, sim::rom::ModelByte);
    uint32_t stackTop = sim::layout::DosStack.Linear();
    EXPECT_GT(stackTop, sim::bda::Field(0xFF));
    EXPECT_LE(stackTop, sim::Linear(sim::layout::ExtensionSegment, 0));
}

}  // namespace
