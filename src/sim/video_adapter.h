// What each video adapter of the simulated PC can do: its modes, the
// geometry and video memory of each mode, where its CRT controller sits,
// and whether its BIOS has the EGA's font and alternate-function services.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

namespace sim {

// The video adapter and the screen as the program finds it.
enum class Adapter : uint8_t {
    Mda,  // mode 7, video memory at B000h, no font information
    Cga,  // modes 0 to 6, B800h, no font information
    Ega,  // font information, 25 or 43 rows
    Vga,  // font information, 25 or 50 rows
};

struct VideoMode {
    uint8_t number;
    bool text;
    uint8_t columns;
    uint16_t segment;   // of page 0
    uint16_t pageSize;  // bytes of a page at 25 rows
    uint8_t pages;
    uint16_t cursorShape;  // the BIOS's default: start line high byte, end line low
    // Graphics modes: the scan lines of a character cell and of the screen
    // (0 in the text modes, whose cells are the adapter's).
    uint8_t cellHeight = 0;
    uint16_t pixelRows = 0;
};

struct AdapterInfo {
    const char* name;
    bool fontInformation;                   // INT 10h 11h and 12h exist (EGA, VGA)
    uint8_t characterHeight;                // scan lines of a character at 25 rows
    uint8_t rowsWith8x8Font;                // 43 (EGA) or 50 (VGA); 0: no such font
    uint16_t monoCrtcPort, colourCrtcPort;  // 0 where the adapter has none
    uint8_t biosVideoInfo;                  // 0040:0087h after a mode set
    // The mode the adapter's BIOS sets for `requested`: MDA's BIOS sets
    // mode 7 whatever is asked; nothing for a mode the adapter lacks.
    std::optional<VideoMode> ModeFor(uint8_t requested) const;
    uint16_t CrtcPortFor(const VideoMode& mode) const { return mode.number == 7 ? monoCrtcPort : colourCrtcPort; }

    Adapter kind;
};

const AdapterInfo& InfoOf(Adapter adapter);

// "mda", "cga", "ega", "vga"; nothing for another name.
std::optional<Adapter> AdapterNamed(const std::string& name);

}  // namespace sim
