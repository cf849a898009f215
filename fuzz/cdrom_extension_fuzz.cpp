// The CD-ROM extension's answers, any drive count, first drive, version and
// status words, through the cdrom module's detection and its requests, and
// through Torvi's readiness wait and disc change dialog.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "cdrom/cdrom.h"
#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "rt/exit_code.h"
#include "rt/program.h"
#include "sim/clock.h"
#include "sim/machine.h"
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

const char* const StartTarget = "C:\\NCD\\ALT.NCD";
const char* const ListedTarget = "C:\\NCD\\DISC.NCD";
const char* const OwnTreeFile = "E:\\TREEINFO.NCD";

// Torvi on the same answers, for every kind of request, plain or with the
// disc change dialog: whatever the drive says, the run ends through DOS
// (the user breaks off after 400 ticks, as Torvi asks a drive with an
// error other than not ready again and again), puts everything back, and
// leaves the target that its end sets. The disc is the input's fresh hard
// disk, with a list that names a file on it or without a list. A slow PC,
// on which each interrupt takes four ticks: the waits reach their deadline
// and the break in about a hundred interrupts, not thousands; the drive's
// answers are used up after eight requests, and every further pass of a
// wait only repeats the last.
void TorviWaits(sim::Scenario pc, uint8_t flags) {
    pc.clock.perInterrupt = 4 * sim::timing::TimerClocksPerTick;
    const std::vector<sim::CdAnswer> answers = pc.cdDrives['E'].answers[sim::CdRequest::DriveStatus];
    for (sim::CdRequest kind :
         {sim::CdRequest::AudioDiskInfo, sim::CdRequest::Eject, sim::CdRequest::Reset, sim::CdRequest::CloseTray})
        pc.cdDrives['E'].answers[kind] = answers;
    pc.redirector = sim::RedirectorSetup::Watching('E', StartTarget);
    pc.drives[1].hostFolder = pc.drives[0].hostFolder;  // a readable disc: the hard disk's files
    std::string listFile = pc.drives[0].hostFolder + "/NCD/TORVI.INI";
    bool listed = (flags & 16) != 0;
    if (listed) std::ofstream(listFile, std::ios::binary) << "KEY=\\NCD\\TORVI.INI\r\nNCD=DISC\r\nNAM=Disc\r\n";
    const char* tails[] = {"", " /CHANGE", " /EJECT", ""};
    pc.commandTail = tails[(flags >> 2) & 3];
    pc.events.push_back(sim::Event::OnText("beliebige Taste", "a key", {sim::Keystroke::Of(0x1C0D)}));
    pc.events.push_back(sim::Event::BreakAt(400));
    sim::RunResult run = fuzz::RunProgram(pc, TorviProgram);
    // Done, the example list written (on a disk without a list), no usable
    // extension, the drive not ready, another device error, or the break.
    const std::set<int> ends = {rt::ExitDone,     rt::ExitExampleListWritten, rt::ExitNoExtension,
                                rt::ExitNotReady, rt::ExitDeviceError,        rt::ExitBreak};
    fuzz::Check(ends.count(run.exitCode) == 1, "exit code " + std::to_string(run.exitCode));
    fuzz::Check(run.exitCode != rt::ExitDone || listed, "done without a list");
    fuzz::Check(run.exitCode != rt::ExitExampleListWritten || (!listed && std::filesystem::exists(listFile)),
                "the example list was not written where the list was missing");
    fuzz::Check(run.vectorsAtEnd == run.vectorsAtStart, "the vectors were not put back");
    fuzz::Check(run.cursorShape == run.cursorShapeAtStart, "the cursor shape was not put back");
    fuzz::Check(run.filesOpenAtEnd == 0, "a file was left open");
    // The list's target when done; the drive's own tree file after the
    // wait found an error (or the target as it was, when the dialog did);
    // else the target as it was.
    const std::string target = run.target.value_or("");
    bool deviceEnd =
        run.exitCode == rt::ExitNoExtension || run.exitCode == rt::ExitNotReady || run.exitCode == rt::ExitDeviceError;
    fuzz::Check(run.exitCode == rt::ExitDone ? target == ListedTarget
                : deviceEnd                  ? target == OwnTreeFile || target == StartTarget
                                             : target == StartTarget,
                "exit code " + std::to_string(run.exitCode) + " left the target " + target);
}

int Fuzz(sim::Scenario pc, const Input& in, uint8_t flags);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Input in = Decode(data, size);
    sim::Scenario pc = fuzz::BasePc();
    // Each input on a hard disk of its own, gone with the input: the
    // process's folder holds after each input what it held before the first.
    static const std::vector<std::string> foldersBefore = fuzz::FoldersLeft();
    int status = Fuzz(pc, in, data[0]);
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
    for (uint16_t w : in.words) pc.cdDrives['E'].answers[sim::CdRequest::DriveStatus].push_back(sim::CdAnswer::Word(w));
    requests = static_cast<unsigned>(in.words.size());
    sim::RunResult result = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools, cdrom::DetectExtension};
        rt::RunProgram(modules, 2, Body);
    });
    fuzz::Check(result.notes.size() == 1 + in.words.size(), "the body ran");

    TorviWaits(pc, flags);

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

}  // namespace
