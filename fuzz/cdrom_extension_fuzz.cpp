// The CD-ROM extension's answers, any drive count, first drive, version and
// status words, through the cdrom module's detection and its requests, and
// through Torvi's readiness wait and disc change dialog.
#include <cstring>
#include <set>
#include <string>

#include "cdrom/cdrom.h"
#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "rt/program.h"
#include "sim/keyboard_bios.h"
#include "tools/tools.h"
#include "torvi/torvi.h"

namespace {

constexpr size_t MostAnswers = 8;

struct Input {
    bool present, versionKnown;
    uint16_t version, count, first;
    std::vector<uint16_t> words;  // the status words of the drive status requests
};

Input Decode(const uint8_t* data, size_t size) {
    Input in{};
    auto word = [&](size_t at) { return static_cast<uint16_t>(at + 1 < size ? data[at] | (data[at + 1] << 8) : 0); };
    in.present = (data[0] & 1) == 0;
    in.versionKnown = (data[0] & 2) == 0;
    in.version = word(1);
    in.count = word(3);
    in.first = word(5);
    for (size_t at = 7; at + 1 < size && in.words.size() < MostAnswers; at += 2) in.words.push_back(word(at));
    return in;
}

std::string StatusNote() {
    const cdrom::Status& s = cdrom::DeviceStatus;
    return std::to_string(s.ErrorCode) + " " + std::to_string(s.Error) + std::to_string(s.Busy) +
           std::to_string(s.Done) + " " + std::to_string(cdrom::CdDrive);
}

unsigned requests;

void Body() {
    harness::Note(StatusNote());
    for (unsigned i = 0; i < requests; ++i) {
        cdrom::GetDriveStatus();
        harness::Note(StatusNote());
    }
}

// Torvi on the same answers, for every kind of request, plain or with the
// disc change dialog: whatever the drive says, the run ends through DOS
// (the user breaks off after 400 ticks, as Torvi asks a drive with an
// error other than not ready again and again), puts everything back, and
// leaves a target that one of its ends sets.
void TorviWaits(sim::Scenario pc, uint8_t flags) {
    const std::vector<sim::CdAnswer> answers = pc.cdDrive.answers[sim::CdRequest::DriveStatus];
    for (sim::CdRequest kind :
         {sim::CdRequest::AudioDiskInfo, sim::CdRequest::Eject, sim::CdRequest::Reset, sim::CdRequest::CloseTray})
        pc.cdDrive.answers[kind] = answers;
    pc.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
    pc.drives[1].hostFolder = pc.drives[0].hostFolder;  // a readable disc: the hard disk's files
    const char* tails[] = {"", " /CHANGE", " /EJECT", ""};
    pc.commandTail = tails[(flags >> 2) & 3];
    pc.events.push_back(sim::Event::OnText("beliebige Taste", "a key", sim::TypeKeys({sim::Keystroke::Of(0x1C0D)})));
    pc.events.push_back(sim::Event::AtTick(400, "Ctrl-Break", sim::TypeKeys({sim::Keystroke::Break()})));
    sim::RunResult run = fuzz::RunProgram(pc, TorviProgram);
    // Done, the example list written (the first run in a process writes it
    // to the hard disk), no usable extension, the drive not ready, another
    // device error, or the break.
    const std::set<int> ends = {0, 1, 4, 5, 6, 255};
    fuzz::Check(ends.count(run.exitCode) == 1, "exit code " + std::to_string(run.exitCode));
    fuzz::Check(run.vectorsAtEnd == run.vectorsAtStart, "the vectors were not put back");
    fuzz::Check(run.cursorShape == run.cursorShapeAtStart, "the cursor shape was not put back");
    fuzz::Check(run.filesOpenAtEnd == 0, "a file was left open");
    const std::string target = run.target.value_or("");
    fuzz::Check(target == "C:\\NCD\\ALT.NCD" || target == "E:\\TREEINFO.NCD" || target == "C:\\TREEINFO.CD!",
                "the run left the target " + target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Input in = Decode(data, size);
    sim::Scenario pc = fuzz::BasePc();
    if (in.present) {
        sim::CdromExtensionSetup extension;
        extension.version = in.versionKnown ? std::optional<uint16_t>(in.version) : std::nullopt;
        extension.driveCount = in.count;
        extension.firstDrive = in.first;
        pc.cdromExtension = extension;
    } else {
        pc.cdromExtension.reset();
    }
    for (uint16_t w : in.words) pc.cdDrive.answers[sim::CdRequest::DriveStatus].push_back(sim::CdAnswer::Word(w));
    requests = static_cast<unsigned>(in.words.size());
    sim::RunResult result = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools, cdrom::DetectExtension};
        rt::RunProgram(modules, 2, Body);
    });
    fuzz::Check(result.notes.size() == 1 + in.words.size(), "the body ran");

    TorviWaits(pc, data[0]);

    uint16_t count = in.present ? in.count : 0;
    uint16_t version = in.present && in.versionKnown && in.version != 0 ? in.version : 0x0100;
    uint8_t expected = (count == 0 || count > 26 || in.first > 25) ? 128 : version < 0x0214 ? 131 : 0;
    std::string failed = std::to_string(expected) + " 110 65535";
    if (expected != 0) {
        for (const std::string& note : result.notes) fuzz::Check(note == failed, "after a failed start: " + note);
        fuzz::Check(harness::DeviceRequests(result).empty(), "a request reached the extension after a failed start");
        return 0;
    }
    fuzz::Check(result.notes[0] == "0 001 " + std::to_string(in.first), "after the start: " + result.notes[0]);
    std::vector<sim::LogEntry> sent = harness::DeviceRequests(result);
    fuzz::Check(sent.size() == in.words.size(), "one request per call");
    for (size_t i = 0; i < in.words.size(); ++i) {
        uint16_t w = in.words[i];
        std::string decoded = std::to_string(w & 0xFF) + " " + std::to_string((w >> 15) & 1) +
                              std::to_string((w >> 9) & 1) + std::to_string((w >> 8) & 1) + " " +
                              std::to_string(in.first);
        fuzz::Check(result.notes[1 + i] == decoded, "status word decoded as " + result.notes[1 + i]);
        const std::string& header = sent[i].header;
        fuzz::Check(header.size() >= 20 && header[0] == 20 && header[1] == 0, "a header without length 20, subunit 0");
        fuzz::Check(sent[i].in.cx == in.first, "a request for another drive");
    }
    return 0;
}
