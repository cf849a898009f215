// The calibrated busy wait and the PC speaker on timer channel 2.
#include "console/console_internal.h"

namespace console {

using namespace detail;

namespace {

constexpr uint16_t SpeakerPort = 0x61;  // bit 0 gates channel 2, bit 1 connects the speaker
constexpr uint16_t TimerMode = 0x43, TimerChannel2 = 0x42;
constexpr uint32_t TimerInputHertz = 1193181;

}  // namespace

void DelayMs(uint16_t milliseconds) {
    if (milliseconds == 0) return;
    // The calibration's loop against a byte that never changes: each round
    // ends when the counter runs out, after LoopsPerMillisecond + 1 passes.
    pc::FarPtr still = BiosData(FirstSerialPort);
    uint8_t value = pc::ReadByte(still);
    do {
        CountDown(Console.LoopsPerMillisecond, still, value);
    } while (--milliseconds != 0);
}

void SpeakerOn(uint16_t hertz) {
    // Below 19 Hz the divisor would not fit 16 bits.
    if (hertz <= 18) return;
    uint16_t divisor = static_cast<uint16_t>(TimerInputHertz / hertz);
    uint8_t control = pc::InPort(SpeakerPort);
    if ((control & 3) == 0) {
        pc::OutPort(SpeakerPort, static_cast<uint8_t>(control | 3));
        pc::OutPort(TimerMode, 0xB6);  // channel 2, low then high byte, square wave, binary
    }
    pc::OutPort(TimerChannel2, static_cast<uint8_t>(divisor));
    pc::OutPort(TimerChannel2, static_cast<uint8_t>(divisor >> 8));
}

void SpeakerOff() { pc::OutPort(SpeakerPort, static_cast<uint8_t>(pc::InPort(SpeakerPort) & ~3)); }

}  // namespace console
