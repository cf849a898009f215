// Names made by the fuzzer, opened through the real VELMAR E: (the DOS
// build's VELMAR.COM, its resident code under the emulated CPU): an open
// reaches the target exactly when the simulated DOS's canonical name of
// the name (60h) is drive E:'s root tree file, in the form that DOS gives
// (MS-DOS's network form by default, DOSBox's plain one on the input's
// choice), Torvi's probe spelling apart. Every other name opens what DOS
// finds under it without VELMAR: the CD's own tree file, another file,
// or nothing.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emu/cpu.h"
#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "pc/machine.h"
#include "redirector/control_block.h"
#include "sim/machine.h"

namespace {

constexpr size_t MostNameBytes = 127;  // DOS reads no more of a name
const char* const Target = "C:\\NCD\\ZIEL.NCD";
const std::string TargetText = "the target's list\r\n";
const std::string OwnText = "the CD's own list\r\n";

// The program's objects that DOS reads and writes.
char name[MostNameBytes + 1];
char canonical[128];
char readBack[32];
uint8_t place;  // the current drive and folder: C:\, E:\ or E:\SUB

void Call(pc::Registers& regs) { pc::Interrupt(0x21, regs); }

// The coverage that guides the fuzzer: the edges between the blocks of
// VELMAR's code that the emulated CPU runs (its own code is no compiled
// code that the compiler could trace), as libFuzzer's extra counters.
constexpr size_t EdgeCounters = 1 << 12;
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t edges[EdgeCounters];
uint32_t lastBlock;

void CountEdge(uint32_t linear) {
    uint8_t& counter = edges[(linear ^ (lastBlock >> 1)) % EdgeCounters];
    if (counter != 0xFF) ++counter;
    lastBlock = linear;
}

void Body() {
    pc::Registers regs{};
    if (place != 0) {
        regs.SetAh(0x0E);
        regs.dx = 'E' - 'A';
        Call(regs);
    }
    if (place == 2) {
        static const char sub[] = "E:\\SUB";
        regs = pc::Registers{};
        regs.SetAh(0x3B);
        regs.SetDsDx(pc::AddressOf(sub, sizeof sub));
        Call(regs);
    }
    regs = pc::Registers{};
    regs.SetAh(0x60);
    pc::FarPtr at = pc::AddressOf(name, sizeof name);
    regs.ds = at.segment;
    regs.si = at.offset;
    pc::FarPtr answer = pc::AddressOf(canonical, sizeof canonical);
    regs.es = answer.segment;
    regs.di = answer.offset;
    Call(regs);
    harness::Note(regs.Carry() ? std::string("refused") : std::string(canonical, strnlen(canonical, sizeof canonical)));

    regs = pc::Registers{};
    regs.ax = 0x3D00;
    regs.SetDsDx(at);
    Call(regs);
    if (regs.Carry()) {
        harness::Note("error " + std::to_string(regs.ax));
    } else {
        uint16_t handle = regs.ax;
        regs = pc::Registers{};
        regs.SetAh(0x3F);
        regs.bx = handle;
        regs.cx = sizeof readBack;
        regs.SetDsDx(pc::AddressOf(readBack, sizeof readBack));
        Call(regs);
        harness::Note("read " + std::string(readBack, regs.Carry() ? 0 : regs.ax));
        regs = pc::Registers{};
        regs.SetAh(0x3E);
        regs.bx = handle;
        Call(regs);
    }
    // The end goes to DOS itself, not through VELMAR: the run ends by an
    // exception, which must not unwind through the emulator's frames (what
    // they hold would leak).
    regs = pc::Registers{};
    regs.ax = 0x4C00;
    sim::Current().CallHandler(sim::Machine::DefaultVector(0x21), 0x21, regs);
}

// The parts of the name that DOS takes for a device it has (CON, AUX, ...;
// the simulated PC's DOS has NUL alone and stops at the others): an input
// outside what the simulated PC answers.
bool NamesAnUnknownDevice(const std::string& text) {
    static const char* const devices[] = {"CON", "AUX", "PRN", "CLOCK$", "COM1", "COM2", "COM3", "COM4",
                                          "LPT1", "LPT2", "LPT3"};
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = std::min(text.find_first_of("\\/:", from), text.size());
        std::string part = text.substr(from, end - from);
        part = part.substr(0, part.find('.'));
        while (!part.empty() && part.back() == ' ') part.pop_back();
        for (char& c : part)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (const char* device : devices)
            if (part == device) return true;
        from = end + 1;
    }
    return false;
}

// The canonical name of the watched drive's root tree file: "E:\TREEINFO.NCD",
// or "\\E.\<any name>\TREEINFO.NCD".
bool IsRootTreeFile(const std::string& answer) {
    const std::string tree = std::string("\\") + redirector::UpperTreeFileName;
    if (answer.rfind("\\\\E.\\", 0) == 0) {
        size_t share = answer.find('\\', 5);
        return share != std::string::npos && answer.substr(share) == tree;
    }
    return answer == "E:" + tree;
}

sim::Scenario Machine(bool plain) {
    static std::string cd;
    sim::Scenario pc = fuzz::BasePc();
    if (cd.empty()) {
        cd = fuzz::ProcessFolder() + "/cd";
        std::filesystem::create_directories(cd + "/SUB");
        std::ofstream(cd + "/TREEINFO.NCD", std::ios::binary) << OwnText;
        std::ofstream(cd + "/SUB/TREEINFO.NCD", std::ios::binary) << "a folder's list\r\n";
        std::ofstream(pc.drives[0].hostFolder + "/NCD/ZIEL.NCD", std::ios::binary) << TargetText;
    }
    pc.drives[1].hostFolder = cd;
    pc.redirector.reset();
    pc.plainCdromNames = plain;
    static const std::string velmar = fuzz::DosBuildImage("VELMAR.COM");
    sim::LoadSetup load;
    load.image = velmar;
    load.commandTail = " E:";
    load.programName = "C:\\VELMAR.COM";
    load.outputToNul = true;
    load.redirectorTarget = Target;
    pc.loads = {load};
    return pc;
}

}  // namespace

// Closing the emulator leaves an allocation of its own behind (the
// bitmap of a page whose code a write hit; fuzz/lsan.supp): libFuzzer's
// look for a leak after each input whose allocations and frees differ
// would scan the whole heap at every input, two thirds of its time.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char noLeakHunt[] = "-detect_leaks=0";
    arguments.insert(arguments.begin() + 1, noLeakHunt);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte: bit 0 the plain form, the next the current folder;
    // then the name, up to a zero byte or its 127 characters.
    uint8_t options = size > 0 ? data[0] : 0;
    std::string text;
    for (size_t i = 1; i < size && text.size() < MostNameBytes && data[i] != 0; ++i)
        text.push_back(static_cast<char>(data[i]));
    if (NamesAnUnknownDevice(text)) return 0;
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), text.size());
    place = static_cast<uint8_t>((options >> 1) % 3);
    bool plain = (options & 1) != 0;

    emu::BlockObserver = CountEdge;
    lastBlock = 0;
    sim::RunResult result = fuzz::RunProgramAfterLoads(Machine(plain), Body);
    fuzz::Check(result.notes.size() == 2, "the run ended before its calls");
    fuzz::Check(result.target == Target, [&] { return "the target is " + result.target.value_or("(none)"); });
    const std::string& answer = result.notes[0];
    const std::string& opened = result.notes[1];
    // Torvi's probe of the CD's own tree file passes whatever it resolves to.
    const std::string probe = redirector::OwnTreeProbeName;
    bool probeSpelling = text.size() >= probe.size() && text.compare(text.size() - probe.size(), probe.size(), probe) == 0;
    bool redirect = answer != "refused" && IsRootTreeFile(answer) && !probeSpelling;
    bool reached = opened == "read " + TargetText;
    fuzz::Check(reached == redirect, [&] {
        return std::string(plain ? "plain" : "network") + " form, current " + (place == 0 ? "C:\\" : place == 1 ? "E:\\" : "E:\\SUB") +
               ": the name \"" + text + "\" (canonical: " + answer + ") " +
               (redirect ? "did not reach the target: " : "reached the target: ") + opened;
    });
    // Not redirected, the CD's root tree file answers only to its own name.
    if (!redirect && opened == "read " + OwnText)
        fuzz::Check(answer != "refused" && (IsRootTreeFile(answer) || probeSpelling),
                    "the CD's own tree file opened under \"" + text + "\" (canonical: " + answer + ")");
    return 0;
}
