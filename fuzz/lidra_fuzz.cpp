// Lidra on any drive answers and any moment of a Ctrl-Break: the status
// words of the drive status, eject and close requests, a door that opens
// or not, that closes or not, a disc or none, a key or none, and the tail
// (none, /NL, the drive named, another drive named). The target works out
// the run by the program's steps itself: each request that fails ends the
// run with the device's text and exit code, a door open or no disc with 5,
// a drive that is no CD drive with 4, the door opened and closed with 0;
// a run that would wait for good (a door that neither opens nor closes, no
// key) gets a Ctrl-Break, which must end it at once with 255. Every run
// puts the vectors and the cursor back.
//
// The input, each field over a drive that works (a zero byte keeps it):
//   byte 0      flags: bit 0 the door open at the start, bit 1 no disc,
//               bits 2-3 the tail, bit 4 the door does not open, bit 5 no
//               key, bit 6 the door does not close
//   byte 1      the tick of the Ctrl-Break, when one comes (8 and on: the
//               program has started)
//   then        the status words of the requests, 2 bytes each: four drive
//               status requests (the last repeats), the eject, the close;
//               a word over 0100h, done (0: the drive's own answer)
#include <string>
#include <vector>

#include "fuzz/device_rules.h"
#include "fuzz/fuzz_run.h"
#include "harness/result.h"
#include "lidra/lidra.h"
#include "rt/exit_code.h"
#include "sim/machine.h"

namespace {

constexpr size_t StatusAnswers = 4;
constexpr uint16_t Done = 0x0100;

struct Input {
    bool doorOpen, noDisc, doorStuck, noKey, doorStaysOpen;
    uint8_t tail;
    uint32_t breakTick;
    std::vector<uint16_t> status;  // StatusAnswers words
    uint16_t eject, close;
};

Input Decode(const uint8_t* data, size_t size) {
    auto byte = [&](size_t at) { return at < size ? data[at] : uint8_t{0}; };
    auto word = [&](size_t at) { return static_cast<uint16_t>((byte(at) | (byte(at + 1) << 8)) ^ Done); };
    Input in{};
    uint8_t flags = byte(0);
    in.doorOpen = flags & 1;
    in.noDisc = flags & 2;
    in.tail = (flags >> 2) & 3;
    in.doorStuck = flags & 16;
    in.noKey = flags & 32;
    in.doorStaysOpen = flags & 64;
    in.breakTick = 8 + byte(1) % 64;
    for (size_t i = 0; i < StatusAnswers; ++i) in.status.push_back(word(2 + 2 * i));
    in.eject = word(2 + 2 * StatusAnswers);
    in.close = word(4 + 2 * StatusAnswers);
    return in;
}

const char* const Tails[] = {"", " /NL", " E:", " D:"};

// The end that the run must take: its exit code and the error text on the
// screen ("" for none); `waits` when it would wait for good.
struct End {
    int exitCode = rt::ExitDone;
    std::string error;
    bool waits = false;
};

End Expected(const Input& in) {
    End end;
    if (in.tail == 3) {
        end.exitCode = rt::ExitNoExtension;
        end.error = "Fehler: D: ist kein CD-ROM-Laufwerk.";
        return end;
    }
    size_t asked = 0;
    bool door = in.doorOpen;
    // A request's status word: an error ends the run with the device's text.
    auto failed = [&](uint16_t w) {
        if (!(w & fuzz::ErrorBit)) return false;
        end.exitCode = fuzz::ExitCodeFor(static_cast<uint8_t>(w));
        end.error = "Fehler: " + fuzz::StatusTextFor(static_cast<uint8_t>(w));
        return true;
    };
    auto doorOpen = [&](bool& open) {
        if (failed(in.status[std::min(asked++, StatusAnswers - 1)])) return false;
        open = door;
        return true;
    };
    // A wait that asks the drive again and again: the first error among the
    // answers still to come ends it, else it waits for good.
    auto waitsForGood = [&] {
        while (asked < StatusAnswers)
            if (failed(in.status[asked++])) return end;
        end.waits = true;
        return end;
    };
    bool open;
    if (!doorOpen(open)) return end;
    if (open || in.noDisc) {
        end.exitCode = rt::ExitNotReady;
        return end;
    }
    if (failed(in.eject)) return end;
    if (!in.doorStuck) door = true;
    if (!doorOpen(open)) return end;
    if (!open) return waitsForGood();  // it would give up after its patience
    if (in.tail == 1) return end;
    // Until the door is closed, or a key closes it.
    if (!doorOpen(open)) return end;
    if (in.noKey) return waitsForGood();
    if (failed(in.close)) return end;
    if (!in.doorStaysOpen) door = false;
    if (!doorOpen(open)) return end;
    return open ? waitsForGood() : end;
}

sim::CdAnswer AnswerOf(uint16_t w) { return w == Done ? sim::CdAnswer::Own() : sim::CdAnswer::Word(w); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = Decode(data, size);
    sim::Scenario pc = fuzz::BasePc();
    pc.programName = "C:\\LIDRA.COM";
    pc.commandTail = Tails[in.tail];
    pc.cdromExtension = sim::CdromExtensionSetup{};
    sim::CdDriveSetup& drive = pc.cdDrives['E'];
    drive.discPresent = !in.noDisc;
    drive.doorOpen = in.doorOpen;
    if (in.doorStuck) drive.eject = sim::CdEffect{};
    if (in.doorStaysOpen) drive.closeTray = sim::CdEffect{};
    for (uint16_t w : in.status) drive.answers[sim::CdRequest::DriveStatus].push_back(AnswerOf(w));
    drive.answers[sim::CdRequest::Eject] = {AnswerOf(in.eject)};
    drive.answers[sim::CdRequest::CloseTray] = {AnswerOf(in.close)};
    if (!in.noKey) pc.events.push_back(sim::Event::OnText("Taste", "a key", {sim::Keystroke::Of(0x1C0D)}));
    End end = Expected(in);
    if (end.waits) pc.events.push_back(sim::Event::BreakAt(in.breakTick));

    sim::RunResult run = fuzz::RunProgram(pc, LidraProgram);
    fuzz::Check(run.vectorsAtEnd == run.vectorsAtStart, "the vectors were not put back");
    fuzz::Check(run.cursorShape == run.cursorShapeAtStart, "the cursor shape was not put back");
    if (end.waits) {
        fuzz::Check(run.exitCode == rt::ExitBreak,
                    [&] { return "a Ctrl-Break ended a waiting run with exit code " + std::to_string(run.exitCode); });
        // At once: within the tick it came in, or the next.
        fuzz::Check(run.ticks <= in.breakTick + 1, [&] {
            return "a Ctrl-Break at tick " + std::to_string(in.breakTick) + " ended the run at tick " +
                   std::to_string(run.ticks);
        });
        return 0;
    }
    fuzz::Check(run.exitCode == end.exitCode, [&] {
        return "Lidra ended with exit code " + std::to_string(run.exitCode) + " instead of " +
               std::to_string(end.exitCode);
    });
    if (!end.error.empty())
        fuzz::Check(fuzz::Shows(run, end.error), [&] { return "Lidra did not show \"" + end.error + "\""; });
    return 0;
}
