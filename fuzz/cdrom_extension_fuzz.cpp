// The CD-ROM extension's answers, any drive count, first drive, version and
// status words, the drive's status bits and the room on the hard disk,
// through the cdrom module's detection and its requests, and through
// Torvi's readiness wait, disc change dialog and example list.
//
// Each field of the input is laid over a PC whose extension and drive
// work (a zero byte keeps the working value), so that the shortest input
// already reaches every request:
//   byte 0      flags: bit 0 no extension, bit 1 no answer to the version
//               call, bits 2-3 Torvi's tail (none, /CHANGE, /EJECT, none),
//               bit 4 a CD list on the disk, bit 5 the door open, bit 6 no
//               disc (these two for the module's requests only)
//   bytes 1-2   the version, over 2.21
//   bytes 3-4   the drive count, over 1
//   bytes 5-6   the first drive, over 4 (E:)
//   byte 7      the room on C: in units of 8 bytes, over 255
//   bytes 8-11  the drive's status bits besides door and disc, over 214h
//   then        up to eight status words of the drive's answers
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "cdrom/cdrom.h"
#include "fuzz/device_rules.h"
#include "fuzz/fuzz_run.h"
#include "harness/result.h"
#include "harness/run.h"
#include "rt/exit_code.h"
#include "rt/program.h"
#include "sim/clock.h"
#include "sim/machine.h"
#include "tools/tools.h"
#include "torvi/torvi.h"

namespace {

constexpr size_t MostAnswers = 8;
constexpr uint16_t WorkingVersion = 0x0215;
constexpr uint16_t WorkingCount = 1;
constexpr uint16_t WorkingFirst = 4;
constexpr uint32_t WorkingStatusBits = 0x214;
constexpr uint32_t DoorOpenBit = 1u << 0, NoDiscBit = 1u << 11;
constexpr size_t ExampleListBytes = 1027;

struct Input {
    bool present, versionKnown, doorOpen, disc;
    uint16_t version, count, first;
    uint32_t freeBytes, otherBits;
    std::vector<uint16_t> words;  // the status words of the drive's answers
};

Input Decode(const uint8_t* data, size_t size) {
    auto byte = [&](size_t at) { return at < size ? data[at] : uint8_t{0}; };
    auto word = [&](size_t at) { return static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8)); };
    Input in{};
    in.present = (byte(0) & 1) == 0;
    in.versionKnown = (byte(0) & 2) == 0;
    in.doorOpen = (byte(0) & 32) != 0;
    in.disc = (byte(0) & 64) == 0;
    in.version = word(1) ^ WorkingVersion;
    in.count = word(3) ^ WorkingCount;
    in.first = word(5) ^ WorkingFirst;
    in.freeBytes = 8u * (byte(7) ^ 0xFFu);
    in.otherBits = (word(8) | (static_cast<uint32_t>(word(10)) << 16)) ^ WorkingStatusBits;
    for (size_t at = 12; at + 1 < size && in.words.size() < MostAnswers; at += 2) in.words.push_back(word(at));
    return in;
}

// After a request: the status as decoded, the drive, the bits returned,
// the status text and the exit code that an error end takes.
std::string StatusNote(uint32_t bits) {
    const cdrom::Status& s = cdrom::DeviceStatus;
    return std::to_string(s.ErrorCode) + " " + std::to_string(s.Error) + std::to_string(s.Busy) +
           std::to_string(s.Done) + " " + std::to_string(cdrom::CdDrive) + " " + std::to_string(bits) + " " +
           std::string(cdrom::StatusText().Data(), cdrom::StatusText().Length()) + " " +
           std::to_string(cdrom::StatusExitCode());
}

std::string Expected(uint8_t code, bool error, bool busy, bool done, uint16_t drive, uint32_t bits, int exitCode) {
    return std::to_string(code) + " " + std::to_string(error) + std::to_string(busy) + std::to_string(done) + " " +
           std::to_string(drive) + " " + std::to_string(bits) + " " + (error ? fuzz::StatusTextFor(code) : "O.K.") +
           " " + std::to_string(exitCode);
}

unsigned requests;

void Body() {
    harness::Note(StatusNote(0));
    for (unsigned i = 0; i < requests; ++i) {
        uint32_t bits = cdrom::GetDriveStatus();
        harness::Note(StatusNote(bits));
    }
}

// ---- Torvi.

const char* const StartTarget = "C:\\NCD\\ALT.NCD";
const char* const ListedTarget = "C:\\NCD\\DISC.NCD";
const char* const OwnTreeFile = "E:\\TREEINFO.NCD";

// How Torvi's readiness wait ends on the answers `words` (the last one
// repeats; none: the drive's own, done), each kind of request taking them
// in turn from the first: the disc is asked until it answers without an
// error code, a media change is answered by a reset, a drive not ready is
// asked again until the time is up.
struct WaitEnd {
    enum Kind { Ready, Failed, NotReady, Never };
    Kind kind;
    uint16_t word;  // the answer it ends on
    // A drive not ready came: the time may run out first, and the wait end
    // on one of these answers instead.
    std::set<Kind> timedOut;
};

WaitEnd ReadinessWait(const std::vector<uint16_t>& words) {
    std::vector<uint16_t> answers = words.empty() ? std::vector<uint16_t>{0x0100} : words;
    size_t asked = 0, resets = 0;
    auto next = [&](size_t& taken) { return answers[std::min(taken++, answers.size() - 1)]; };
    auto notReady = [](uint16_t w) { return (w & 0xFF) == 2 || (w & 0xFF) == 21; };
    // An end on `w`: the error bit decides, a drive not ready is its own.
    auto endOn = [&](uint16_t w) {
        return !(w & fuzz::ErrorBit) ? WaitEnd::Ready : notReady(w) ? WaitEnd::NotReady : WaitEnd::Failed;
    };
    std::set<WaitEnd::Kind> timedOut;
    // Past every answer twice over, the wait only repeats the last ones.
    for (size_t pass = 0; pass < 2 * answers.size() + 4; ++pass) {
        uint16_t w = next(asked);
        if ((w & 0xFF) == 15) {
            uint16_t reset = next(resets);
            if ((reset & 0xFF) == 0) return {endOn(reset), reset, timedOut};
            continue;
        }
        if (notReady(w)) {
            timedOut.insert(endOn(w));
            while (notReady(w) && asked < answers.size()) {
                w = next(asked);
                if (notReady(w)) timedOut.insert(endOn(w));
            }
            if (notReady(w)) return {endOn(w), w, timedOut};
        }
        if ((w & 0xFF) == 0) return {endOn(w), w, timedOut};
    }
    return {WaitEnd::Never, 0, timedOut};
}

// How the disc change dialog ends on the answers `words` (each kind of
// request taking them from the first): the door asked, opened (the drive
// opens it at once) and asked again, then asked while the prompt waits;
// /CHANGE gets its key, closes the tray and asks once more, /EJECT waits
// for a hand that never closes the door. A failed request ends the run
// with its exit code and the target as it was, as does the user's
// Ctrl-Break on a door left open; true then, with the end in `ends`.
bool DialogEnd(const std::vector<uint16_t>& words, bool ejectOnly, std::set<std::pair<int, std::string>>& ends) {
    std::vector<uint16_t> answers = words.empty() ? std::vector<uint16_t>{0x0100} : words;
    size_t asked = 0;
    auto failed = [&](uint16_t w) {
        if (!(w & fuzz::ErrorBit)) return false;
        ends.insert({fuzz::ExitCodeFor(static_cast<uint8_t>(w)), StartTarget});
        return true;
    };
    auto status = [&] { return answers[std::min(asked++, answers.size() - 1)]; };
    // Closed: asked, the eject, open: asked, the prompt: asked.
    if (failed(status()) || failed(answers[0]) || failed(status()) || failed(status())) return true;
    if (ejectOnly) {
        while (asked < answers.size())
            if (failed(status())) return true;
        ends.insert({rt::ExitBreak, StartTarget});
        return true;
    }
    return failed(answers[0]) || failed(status());
}

// Torvi on the same answers. Plain, it must end as the wait decides:
// ready, with the list's target, or the example list written where the
// disk has room for all of it (else refused and removed again); an error,
// with the device's exit code and the drive's own tree file; a drive that
// never gets ready, by the user's Ctrl-Break, the target as it was. With
// the disc change dialog, it ends as the dialog decides, or goes on to the
// wait. Whatever the drive says, the run puts everything
// back. A slow PC, on which each interrupt takes four ticks: the waits
// reach their deadline in about fifty interrupts.
void TorviWaits(sim::Scenario pc, const Input& in, uint8_t flags) {
    pc.clock.perInterrupt = 4 * sim::timing::TimerClocksPerTick;
    std::vector<sim::CdAnswer> answers;
    for (uint16_t w : in.words) answers.push_back(sim::CdAnswer::Word(w));
    for (sim::CdRequest kind : {sim::CdRequest::DriveStatus, sim::CdRequest::AudioDiskInfo, sim::CdRequest::Eject,
                                sim::CdRequest::Reset, sim::CdRequest::CloseTray})
        pc.cdDrives['E'].answers[kind] = answers;
    pc.cdDrives['E'].discPresent.reset();
    pc.cdDrives['E'].doorOpen = false;
    pc.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
    pc.drives[1].hostFolder = pc.drives[0].hostFolder;  // a readable disc: the hard disk's files
    pc.freeBytes['C'] = in.freeBytes;
    // The requests go to E:, which the extension must then count among its
    // drives: a first drive that the start takes is E: itself.
    if (pc.cdromExtension && in.first <= 25) pc.cdromExtension->firstDrive = 4;
    std::string listFile = pc.drives[0].hostFolder + "/NCD/TORVI.INI";
    bool listed = (flags & 16) != 0;
    if (listed) std::ofstream(listFile, std::ios::binary) << "KEY=\\NCD\\TORVI.INI\r\nNCD=DISC\r\nNAM=Disc\r\n";
    const char* tails[] = {"", " /CHANGE", " /EJECT", ""};
    bool dialog = ((flags >> 2) & 3) == 1 || ((flags >> 2) & 3) == 2;
    pc.commandTail = tails[(flags >> 2) & 3];
    pc.events.push_back(sim::Event::OnText("beliebige Taste", "a key", {sim::Keystroke::Of(0x1C0D)}));
    constexpr uint32_t BreakTick = 2000;
    pc.events.push_back(sim::Event::BreakAt(BreakTick));
    sim::RunResult run = fuzz::RunProgram(pc, TorviProgram);
    fuzz::Check(run.vectorsAtEnd == run.vectorsAtStart, "the vectors were not put back");
    fuzz::Check(run.cursorShape == run.cursorShapeAtStart, "the cursor shape was not put back");
    fuzz::Check(run.filesOpenAtEnd == 0, "a file was left open");
    const std::string target = run.target.value_or("");
    const std::string end = "exit code " + std::to_string(run.exitCode) + " and the target " + target;

    // The ends of a wait that found the drive ready.
    bool roomForExample = in.freeBytes >= ExampleListBytes;
    auto readyEnd = [&] {
        return listed ? std::pair<int, std::string>{rt::ExitDone, ListedTarget}
                      : std::pair<int, std::string>{roomForExample ? rt::ExitExampleListWritten : rt::ExitListFault,
                                                    StartTarget};
    };
    if (run.exitCode == rt::ExitExampleListWritten)
        fuzz::Check(std::filesystem::exists(listFile) && std::filesystem::file_size(listFile) == ExampleListBytes,
                    "the example list was not written whole");
    if (run.exitCode == rt::ExitListFault)
        fuzz::Check(!listed && !std::filesystem::exists(listFile), "the example list that did not fit was left");

    std::set<std::pair<int, std::string>> ends;
    uint16_t count = in.present ? in.count : 0;
    uint16_t version = in.present && in.versionKnown && in.version != 0 ? in.version : 0x0100;
    bool usable = count != 0 && count <= 26 && in.first <= 25 && version >= 0x0214;
    if (!usable) {
        ends.insert({rt::ExitNoExtension, dialog ? StartTarget : OwnTreeFile});
    } else if (dialog && DialogEnd(in.words, (flags >> 2 & 3) == 2, ends)) {
        // The dialog ended the run: a failed request, or the door left open.
    } else {
        WaitEnd wait = ReadinessWait(in.words);
        std::set<WaitEnd::Kind> kinds = wait.timedOut;
        kinds.insert(wait.kind);
        for (WaitEnd::Kind kind : kinds) {
            switch (kind) {
                case WaitEnd::Ready:
                    ends.insert(readyEnd());
                    break;
                case WaitEnd::Failed:
                    ends.insert({rt::ExitDeviceError, OwnTreeFile});
                    break;
                case WaitEnd::NotReady:
                    ends.insert({rt::ExitNotReady, OwnTreeFile});
                    break;
                case WaitEnd::Never:
                    ends.insert({rt::ExitBreak, StartTarget});
                    break;
            }
        }
        // An error end shows the text of the answer it ended on.
        if (wait.timedOut.empty() && (wait.kind == WaitEnd::Failed || wait.kind == WaitEnd::NotReady)) {
            const std::string shown = "Fehler: " + fuzz::StatusTextFor(static_cast<uint8_t>(wait.word)) + " !";
            fuzz::Check(fuzz::Shows(run, shown), [&] { return "Torvi did not show \"" + shown + "\""; });
        }
        fuzz::Check(run.ticks < BreakTick || wait.kind == WaitEnd::Never,
                    [&] { return "a wait that ends took " + std::to_string(run.ticks) + " ticks"; });
    }
    fuzz::Check(ends.count({run.exitCode, target}) == 1, [&] { return "Torvi ended with " + end; });
}

int Fuzz(sim::Scenario pc, const Input& in, uint8_t flags);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = Decode(data, size);
    sim::Scenario pc = fuzz::BasePc();
    // Each input on a hard disk of its own, gone with the input: the
    // process's folder holds after each input what it held before the first.
    static const std::vector<std::string> foldersBefore = fuzz::FoldersLeft();
    int status = Fuzz(pc, in, size > 0 ? data[0] : 0);
    fuzz::Check(fuzz::FoldersLeft() == foldersBefore, "the input left a folder behind");
    return status;
}

namespace {

int Fuzz(sim::Scenario pc, const Input& in, uint8_t flags) {
    fuzz::FreshFolder disk;
    std::filesystem::create_directories(disk.Path() + "/NCD");
    pc.drives[0].hostFolder = disk.Path();
    if (in.present) {
        sim::CdromExtensionSetup extension;
        extension.version = in.versionKnown ? std::optional<uint16_t>(in.version) : std::nullopt;
        extension.driveCount = in.count;
        extension.firstDrive = in.first;
        pc.cdromExtension = extension;
    } else {
        pc.cdromExtension.reset();
    }
    sim::CdDriveSetup& drive = pc.cdDrives['E'];
    drive.discPresent = in.disc;
    drive.doorOpen = in.doorOpen;
    drive.otherStatusBits = in.otherBits;
    for (uint16_t w : in.words) drive.answers[sim::CdRequest::DriveStatus].push_back(sim::CdAnswer::Word(w));
    requests = static_cast<unsigned>(std::max<size_t>(in.words.size(), 1));
    sim::RunResult result = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools, cdrom::DetectExtension};
        rt::RunProgram(modules, 2, Body);
    });
    fuzz::Check(result.notes.size() == 1 + requests, "the body ran");

    TorviWaits(pc, in, flags);

    uint16_t count = in.present ? in.count : 0;
    uint16_t version = in.present && in.versionKnown && in.version != 0 ? in.version : 0x0100;
    uint8_t expected = (count == 0 || count > 26 || in.first > 25) ? 128 : version < 0x0214 ? 131 : 0;
    if (expected != 0) {
        // Nothing reaches the drive; each request answers "no disc".
        fuzz::Check(result.notes[0] == Expected(expected, true, true, false, 0xFFFF, 0, fuzz::ExitCodeFor(expected)),
                    "after a failed start: " + result.notes[0]);
        for (size_t i = 1; i < result.notes.size(); ++i)
            fuzz::Check(result.notes[i] ==
                            Expected(expected, true, true, false, 0xFFFF, NoDiscBit, fuzz::ExitCodeFor(expected)),
                        "a request after a failed start: " + result.notes[i]);
        fuzz::Check(harness::DeviceRequests(result).empty(), "a request reached the extension after a failed start");
        return 0;
    }
    fuzz::Check(result.notes[0] == Expected(0, false, false, true, in.first, 0, rt::ExitDeviceError),
                "after the start: " + result.notes[0]);
    std::vector<sim::LogEntry> sent = harness::DeviceRequests(result);
    fuzz::Check(sent.size() == requests, "one request per call");
    // The drive's own answer without scripted words: done, with its bits.
    std::vector<uint16_t> words = in.words.empty() ? std::vector<uint16_t>{0x0100} : in.words;
    uint32_t driveBits =
        (in.otherBits & ~(DoorOpenBit | NoDiscBit)) | (in.doorOpen ? DoorOpenBit : 0) | (in.disc ? 0 : NoDiscBit);
    for (size_t i = 0; i < words.size(); ++i) {
        uint16_t w = words[i];
        bool error = (w & fuzz::ErrorBit) != 0;
        // A request that failed fills in nothing: the bits stay zero.
        std::string decoded = Expected(static_cast<uint8_t>(w), error, (w >> 9) & 1, (w >> 8) & 1, in.first,
                                       error ? 0 : driveBits, fuzz::ExitCodeFor(static_cast<uint8_t>(w)));
        fuzz::Check(result.notes[1 + i] == decoded, [&] {
            return "status word " + std::to_string(w) + " decoded as \"" + result.notes[1 + i] + "\" for \"" + decoded +
                   "\"";
        });
        const std::string& header = sent[i].header;
        fuzz::Check(header.size() >= 20 && header[0] == 20 && header[1] == 0 && header[2] == 3,
                    "a header without length 20, subunit 0, IOCTL input");
        fuzz::Check(sent[i].in.cx == in.first, "a request for another drive");
    }
    return 0;
}

}  // namespace
