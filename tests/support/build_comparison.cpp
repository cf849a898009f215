#include "support/build_comparison.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "emu/run_com.h"
#include "lidra/lidra.h"
#include "sim/cp437.h"
#include "sim/machine.h"
#include "sim/run.h"
#include "torvi/torvi.h"

namespace test {

const BuiltProgram Torvi{"TORVI", TorviProgram, "TORVI.COM"};
const BuiltProgram Lidra{"LIDRA", LidraProgram, "LIDRA.COM"};

std::string DosBuildFolder() {
    if (const char* folder = std::getenv("DOS_BUILD_DIR"); folder != nullptr && *folder != '\0') return folder;
    return TORVI_DOS_BUILD_DIR;
}

namespace {

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*Xh", digits, static_cast<unsigned>(value));
    return text;
}

// What a register of a call means: a value, a flag, or an address.
enum class Field { Al, Ax, Bx, Cx, Dx, Di, Es, DsDx, EsBx, Carry };

// The fields of each call that the two builds must agree on. The others
// hold what the code that issued the call left there, which differs
// between compiled module code and the host build. Functions missing here
// compare AX on entry and on return.
struct CallShape {
    uint8_t interrupt;
    int function;  // AH
    std::vector<Field> in, out;
};

const std::vector<CallShape>& Shapes() {
    using F = Field;
    static const std::vector<CallShape> shapes = {
        {0x21, 0x20, {F::Ax, F::Bx, F::Es}, {F::Ax, F::EsBx}},  // the redirector's installation check (AX = 20CDh)
        {0x21, 0x25, {F::Al, F::DsDx}, {}},
        {0x21, 0x35, {F::Al}, {F::EsBx}},
        {0x21, 0x3C, {F::Cx, F::DsDx}, {F::Carry, F::Ax}},
        {0x21, 0x3D, {F::Al, F::DsDx}, {F::Carry, F::Ax}},
        {0x21, 0x3E, {F::Bx}, {F::Carry}},
        {0x21, 0x3F, {F::Bx, F::Cx, F::DsDx}, {F::Carry, F::Ax}},
        {0x21, 0x40, {F::Bx, F::Cx, F::DsDx}, {F::Carry, F::Ax}},
        {0x21, 0x43, {F::Al, F::DsDx}, {F::Carry, F::Cx}},
        {0x21, 0x48, {F::Bx}, {F::Carry, F::Ax, F::Bx}},
        {0x21, 0x49, {F::Es}, {F::Carry}},
        {0x21, 0x4A, {F::Bx, F::Es}, {F::Carry}},
        {0x21, 0x4C, {F::Al}, {}},  // it does not return
        // The CD-ROM extension: the caller's flags stay, so no carry.
        {0x2F, 0x15, {F::Ax, F::Cx, F::EsBx}, {F::Ax, F::Cx, F::EsBx}},
    };
    return shapes;
}

std::string Address(pc::FarPtr at) {
    if (at.segment == sim::layout::PrefixSegment) return "program";
    return Hex(at.segment, 4) + ":" + Hex(at.offset, 4);
}

std::string Show(Field field, const pc::Registers& r) {
    switch (field) {
        case Field::Al:
            return "AL=" + Hex(r.al(), 2);
        case Field::Ax:
            return "AX=" + Hex(r.ax, 4);
        case Field::Bx:
            return "BX=" + Hex(r.bx, 4);
        case Field::Cx:
            return "CX=" + Hex(r.cx, 4);
        case Field::Dx:
            return "DX=" + Hex(r.dx, 4);
        case Field::Di:
            return "DI=" + Hex(r.di, 4);
        case Field::Es:
            return "ES=" + Hex(r.es, 4);
        case Field::DsDx:
            return "DS:DX=" + Address(r.DsDx());
        case Field::EsBx:
            return "ES:BX=" + Address(r.EsBx());
        case Field::Carry:
            return std::string("CF=") + (r.Carry() ? "1" : "0");
    }
    return "";
}

std::vector<std::string> Calls(const sim::RunResult& result) {
    std::vector<std::string> calls;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::Interrupt) calls.push_back(CallSignature(entry));
    return calls;
}

std::string Bytes(const std::string& bytes, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to && i < bytes.size(); ++i) text += Hex(static_cast<uint8_t>(bytes[i]), 2).substr(0, 2);
    return text;
}

// A device request as it reached the extension: the drive, the header as
// sent (its transfer address at 14 as "program" when it points into the
// program's segment, where the offset differs between the builds), the
// control block, the status word left and what the drive did.
std::string DeviceRequest(const sim::LogEntry& e) {
    const std::string& h = e.header;
    std::string header = Bytes(h, 0, 14);
    if (h.size() >= 18) {
        auto word = [&h](size_t at) {
            return static_cast<uint16_t>(static_cast<uint8_t>(h[at]) | (static_cast<uint8_t>(h[at + 1]) << 8));
        };
        header += " " + Address(pc::FarPtr{word(14), word(16)}) + " " + Bytes(h, 18, h.size());
    } else {
        header += Bytes(h, 14, h.size());
    }
    return "device request CX=" + Hex(e.in.cx, 4) + " ES:BX=" + Address(e.in.EsBx()) + " header " + header + " block " +
           Bytes(e.controlBlock, 0, e.controlBlock.size()) + " -> " + Hex(e.status, 4) + " " + e.detail;
}

std::vector<std::string> OtherEntries(const sim::RunResult& result) {
    std::vector<std::string> entries;
    for (const sim::LogEntry& e : result.log) {
        std::string interrupts = e.interruptsEnabled ? " IF=1" : " IF=0";
        switch (e.kind) {
            case sim::LogEntry::Kind::BlockWrite:
                entries.push_back("block write at " + std::to_string(e.in.bx) + ": " + Hex(e.in.ax, 2) + interrupts);
                break;
            case sim::LogEntry::Kind::PortRead:
            case sim::LogEntry::Kind::PortWrite:
                entries.push_back(std::string(e.kind == sim::LogEntry::Kind::PortRead ? "in " : "out ") +
                                  Hex(e.port, 4) + ": " + Hex(e.value, 2) + interrupts);
                break;
            case sim::LogEntry::Kind::CriticalError:
                entries.push_back("critical error " + e.detail + " AX=" + Hex(e.in.ax, 4) + " DI=" + Hex(e.in.di, 4) +
                                  " answered AL=" + Hex(e.out.al(), 2));
                break;
            case sim::LogEntry::Kind::Event:
                entries.push_back("event " + e.detail + " at tick " + std::to_string(e.tick));
                break;
            case sim::LogEntry::Kind::DeviceRequest:
                entries.push_back(DeviceRequest(e) + interrupts);
                break;
            case sim::LogEntry::Kind::Interrupt:
                break;
            default:  // kinds of entries that parts of the PC added later: what they say about themselves
                entries.push_back("entry of kind " + std::to_string(static_cast<int>(e.kind)) + ": " + e.detail);
                break;
        }
    }
    return entries;
}

// The first place where two sequences part, with a little of what came
// before.
void CompareSequences(const char* what, const std::vector<std::string>& host, const std::vector<std::string>& real,
                      std::ostream& differences) {
    if (host == real) return;
    size_t at = 0;
    while (at < host.size() && at < real.size() && host[at] == real[at]) ++at;
    differences << what << " part at entry " << at << " (host build " << host.size() << ", real binary " << real.size()
                << "):\n";
    for (size_t i = at >= 2 ? at - 2 : 0; i < at; ++i) differences << "    both: " << host[i] << "\n";
    for (size_t i = at; i < host.size() && i < at + 3; ++i) differences << "    host: " << host[i] << "\n";
    for (size_t i = at; i < real.size() && i < at + 3; ++i) differences << "    real: " << real[i] << "\n";
}

std::string ScreenText(const sim::RunResult& result) {
    std::string text;
    for (const std::string& line : ScreenLines(result)) text += "    |" + line + "\n";
    return text + "    (cursor at column " + std::to_string(result.cursorColumn) + ", row " +
           std::to_string(result.cursorRow) + ")\n";
}

std::string Target(const sim::RunResult& result) {
    return result.target ? "\"" + sim::Cp437ToUtf8(*result.target) + "\"" : "none";
}

std::map<std::string, std::string> FilesIn(const TempFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        if (entry.is_regular_file()) {
            std::string name = std::filesystem::relative(entry.path(), folder.Path()).string();
            files[name] = folder.Read(name);
        }
    return files;
}

void CompareFiles(const std::map<std::string, std::string>& host, const std::map<std::string, std::string>& real,
                  std::ostream& differences) {
    for (const auto& [name, contents] : host) {
        auto other = real.find(name);
        if (other == real.end())
            differences << "C:/" << name << " is there after the host build only\n";
        else if (other->second != contents)
            differences << "C:/" << name << " differs: host build\n"
                        << Shown(contents) << "\nreal binary\n"
                        << Shown(other->second) << "\n";
    }
    for (const auto& [name, contents] : real)
        if (!host.count(name)) differences << "C:/" << name << " is there after the real binary only\n";
}

}  // namespace

void PrintTo(const BuildRow& row, std::ostream* out) { *out << row.name; }

std::string CallSignature(const sim::LogEntry& call) {
    const CallShape* shape = nullptr;
    for (const CallShape& s : Shapes())
        if (s.interrupt == call.number && s.function == call.in.ah()) shape = &s;
    std::string text = "INT " + Hex(call.number, 2) + " AH=" + Hex(call.in.ah(), 2);
    std::vector<Field> in = shape ? shape->in : std::vector<Field>{Field::Ax};
    std::vector<Field> out = shape ? shape->out : std::vector<Field>{Field::Ax};
    for (Field field : in) text += " " + Show(field, call.in);
    if (!out.empty()) text += " ->";
    for (Field field : out) text += " " + Show(field, call.out);
    // What the service found when the call came (the video BIOS: the video
    // control byte at a mode set).
    if (!call.detail.empty()) text += " (" + call.detail + ")";
    return text;
}

BothRuns RunBothBuilds(const BuildRow& row) {
    BothRuns runs;
    {
        Pc pc;
        pc.Program(std::string(row.program->name) + ".COM");
        if (row.setUp) row.setUp(pc);
        runs.host = sim::Run(pc.scenario, row.program->entry);
        runs.hostFiles = FilesIn(pc.disk);
    }
    {
        Pc pc;
        pc.Program(std::string(row.program->name) + ".COM");
        if (row.setUp) row.setUp(pc);
        runs.real = emu::RunCom(pc.scenario, DosBuildFolder() + "/" + row.program->comFile);
        runs.realFiles = FilesIn(pc.disk);
    }
    return runs;
}

::testing::AssertionResult BuildsAgree(const BothRuns& runs) {
    const sim::RunResult& host = runs.host;
    const sim::RunResult& real = runs.real;
    std::ostringstream differences;
    for (const auto& [who, result] : {std::pair{"host build", &host}, std::pair{"real binary", &real}}) {
        if (!result->failure.empty())
            differences << "the simulated PC stopped the " << who << ": " << result->failure << "\n";
        else if (!result->exited)
            differences << "the " << who << " did not end through DOS\n";
    }
    if (host.exitCode != real.exitCode)
        differences << "exit code: host build " << int(host.exitCode) << ", real binary " << int(real.exitCode) << "\n";
    if (host.target != real.target)
        differences << "target: host build " << Target(host) << ", real binary " << Target(real) << "\n";
    if (host.screen != real.screen || host.cursorColumn != real.cursorColumn || host.cursorRow != real.cursorRow)
        differences << "the screens differ\n";
    if (host.standardOutput != real.standardOutput) differences << "standard output differs\n";
    if (host.videoMode != real.videoMode || host.activePage != real.activePage ||
        host.cursorShape != real.cursorShape || host.hardwareCursor != real.hardwareCursor ||
        host.snowyWrites != real.snowyWrites || host.speakerOn != real.speakerOn ||
        host.speakerDivisor != real.speakerDivisor)
        differences << "the video or the speaker differ: mode " << int(host.videoMode) << "/" << int(real.videoMode)
                    << ", page " << int(host.activePage) << "/" << int(real.activePage) << ", cursor shape "
                    << Hex(host.cursorShape, 4) << "/" << Hex(real.cursorShape, 4) << ", CRT cursor "
                    << Hex(host.hardwareCursor, 4) << "/" << Hex(real.hardwareCursor, 4) << ", snowy cells "
                    << host.snowyWrites << "/" << real.snowyWrites << ", tone " << (host.speakerOn ? "on " : "off ")
                    << host.speakerDivisor << "/" << (real.speakerOn ? "on " : "off ") << real.speakerDivisor
                    << " (host build/real binary)\n";
    CompareSequences("what the events recorded", host.notes, real.notes, differences);
    CompareFiles(runs.hostFiles, runs.realFiles, differences);
    for (unsigned number = 0; number < 256; ++number) {
        auto n = static_cast<uint8_t>(number);
        pc::FarPtr h = sim::RunResult::VectorIn(host.vectorsAtEnd, n),
                   r = sim::RunResult::VectorIn(real.vectorsAtEnd, n);
        if (Address(h) != Address(r))
            differences << "vector " << Hex(n, 2) << " at the end: host build " << Address(h) << ", real binary "
                        << Address(r) << "\n";
    }
    CompareSequences("the interrupt calls", Calls(host), Calls(real), differences);
    CompareSequences("block writes, ports, critical errors and events", OtherEntries(host), OtherEntries(real),
                     differences);
    if (host.ticks != real.ticks)
        differences << "ticks: host build " << host.ticks << ", real binary " << real.ticks << "\n";
    if (differences.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.str() << "host build's screen:\n"
                                         << ScreenText(host) << "real binary's screen:\n"
                                         << ScreenText(real);
}

sim::RunResult ExpectBuildsAgree(const BuildRow& row) {
    BothRuns runs = RunBothBuilds(row);
    EXPECT_TRUE(BuildsAgree(runs)) << row.name;
    if (row.check) row.check(runs.real);
    return runs.real;
}

}  // namespace test
