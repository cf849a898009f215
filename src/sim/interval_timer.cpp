/*
 * Takes the program's writes to timer channel 2 and assembles its divisor from single bytes. A
 * write to port 43h picks the byte order and mode, and highNext_ then steers each data byte; a
 * read fails the run.
 */
#include "sim/interval_timer.h"

#include "sim/bus.h"

namespace sim {

uint8_t IntervalTimer::In(uint16_t port) {
    bus_.Fail("a read of timer port " + std::to_string(port) + ", which the simulated PC does not answer");
}

void IntervalTimer::Out(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        uint8_t channel = value >> 6;
        if (channel != 2) bus_.Fail("the program reprograms timer channel " + std::to_string(channel));
        uint8_t access = static_cast<uint8_t>((value >> 4) & 3);
        if (access == 0) return;  // latching the count: nothing to read back here
        access_ = access;
        mode_ = static_cast<uint8_t>((value >> 1) & 7);
        highNext_ = access_ == 2;
        return;
    }
    // With access 3, A9h then 04h give 04A9h and the next byte is low again.
    if (highNext_) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        highNext_ = access_ == 2;
    } else {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        highNext_ = access_ == 3;
    }
}

}  // namespace sim
