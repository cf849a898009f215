#include "sim/video_adapter.h"

#include <string>

namespace sim {

namespace {

// The modes of the IBM adapters. Graphics modes are here so that a
// program can find one set at its start; the simulated BIOS writes text
// only in the text modes and reads characters back in all of them.
constexpr VideoMode Modes[] = {
    {0x00, true, 40, 0xB800, 0x0800, 8, 0x0607},
    {0x01, true, 40, 0xB800, 0x0800, 8, 0x0607},
    {0x02, true, 80, 0xB800, 0x1000, 4, 0x0607},
    {0x03, true, 80, 0xB800, 0x1000, 4, 0x0607},
    {0x04, false, 40, 0xB800, 0x4000, 1, 0x0607, 8, 200},
    {0x05, false, 40, 0xB800, 0x4000, 1, 0x0607, 8, 200},
    {0x06, false, 80, 0xB800, 0x4000, 1, 0x0607, 8, 200},
    {0x07, true, 80, 0xB000, 0x1000, 1, 0x0B0C},
    {0x0D, false, 40, 0xA000, 0x2000, 8, 0x0607, 8, 200},
    {0x0E, false, 80, 0xA000, 0x4000, 4, 0x0607, 8, 200},
    {0x0F, false, 80, 0xA000, 0x8000, 2, 0x0B0C, 14, 350},
    {0x10, false, 80, 0xA000, 0x8000, 2, 0x0607, 14, 350},
    {0x11, false, 80, 0xA000, 0xA000, 1, 0x0607, 16, 480},
    {0x12, false, 80, 0xA000, 0xA000, 1, 0x0607, 16, 480},
    {0x13, false, 40, 0xA000, 0xFA00, 1, 0x0607, 8, 200},
};

const VideoMode* Find(uint8_t number) {
    for (const VideoMode& mode : Modes)
        if (mode.number == number) return &mode;
    return nullptr;
}

const AdapterInfo Adapters[] = {
    {"MDA", false, 14, 0, 0x3B4, 0, 0x00, Adapter::Mda},
    {"CGA", false, 8, 0, 0, 0x3D4, 0x00, Adapter::Cga},
    {"EGA", true, 14, 43, 0x3B4, 0x3D4, 0x60, Adapter::Ega},
    {"VGA", true, 16, 50, 0x3B4, 0x3D4, 0x60, Adapter::Vga},
};

}  // namespace

std::optional<VideoMode> AdapterInfo::ModeFor(uint8_t requested) const {
    const VideoMode* mode = Find(requested);
    switch (kind) {
        case Adapter::Mda:
            return *Find(0x07);
        case Adapter::Cga:
            if (mode == nullptr || requested > 0x06) return std::nullopt;
            return *mode;
        case Adapter::Ega:
            if (mode == nullptr || requested > 0x10) return std::nullopt;
            break;
        case Adapter::Vga:
            if (mode == nullptr) return std::nullopt;
            break;
    }
    VideoMode shown = *mode;
    // The EGA and the VGA have eight pages in every text mode.
    if (shown.text) shown.pages = 8;
    return shown;
}

const AdapterInfo& InfoOf(Adapter adapter) { return Adapters[static_cast<int>(adapter)]; }

std::optional<Adapter> AdapterNamed(const std::string& name) {
    for (const AdapterInfo& info : Adapters) {
        std::string lower = info.name;
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        if (name == lower) return info.kind;
    }
    return std::nullopt;
}

}  // namespace sim
