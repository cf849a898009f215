/*
 * Runs one program twice on equally prepared simulated PCs, once through its entry point compiled
 * into the host and once as the DOS .COM binary under the CPU emulator, and tells whether the two
 * runs did the same. Both logs are turned into lines of text that leave out what may differ
 * between the builds, such as offsets within the program's own segment, and those lines are
 * compared in order. The remaining result fields and the files left on disk are compared by value.
 * Every difference goes into one stream, and the builds agree exactly when that stream stays
 * empty.
 */
#include "support/build_comparison.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <type_traits>

#include "emu/run_com.h"
#include "harness/cp437.h"
#include "harness/result.h"
#include "harness/run.h"
#include "lidra/lidra.h"
#include "sim/hex.h"
#include "sim/machine.h"
#include "support/screen_pictures.h"
#include "torvi/torvi.h"

namespace test {

// The first text also forms the program's file name on the simulated PC (TORVI becomes TORVI.COM);
// the last is the file looked for in DosBuildFolder().
const BuiltProgram Torvi{"TORVI", TorviProgram, "TORVI.COM"};
const BuiltProgram Lidra{"LIDRA", LidraProgram, "LIDRA.COM"};

// The environment variable wins over the folder fixed at compile time; a variable that is set but
// empty counts as not set.
std::string DosBuildFolder() {
    if (const char* folder = std::getenv("DOS_BUILD_DIR"); folder != nullptr && *folder != '\0') return folder;
    return TORVI_DOS_BUILD_DIR;
}

// A file that cannot be read records a test failure without stopping the test: the setup is still
// returned, with its tail and name filled in, so callers go on after the failure. The program name
// is on C: whatever host folder the image came from.
sim::LoadSetup FromDosBuild(const std::string& file, const std::string& tail) {
    sim::LoadSetup load;
    std::string why;
    if (!emu::ReadComFile(DosBuildFolder() + "/" + file, load.image, why)) ADD_FAILURE() << file << ": " << why;
    load.commandTail = tail;
    load.programName = "C:\\" + file;
    return load;
}

namespace {

using sim::Hex;

// What a register of a call means: a value, a flag, or an address.
enum class Field { Al, Ax, Bx, Cx, Dx, Di, Es, DsDx, EsBx, Carry };

// The fields of each call that the two builds must agree on. The others
// hold what the code that issued the call left there, which differs
// between compiled module code and the host build. Functions missing here
// compare AX on entry and on return.
struct CallShape {
    uint8_t interrupt;
    // Matched against AH on entry, as AH may hold an answer by the time the call returns.
    int function;  // AH
    // `in` is read from the registers at the call, `out` from those at the return. An empty `out`
    // means nothing is compared on return.
    std::vector<Field> in, out;
};

// The table is built once, on the first call. CallSignature keeps the last row that matches, so of
// two rows for the same function the later one would count.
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

// All offsets within the program's segment collapse into one word, so two pointers there compare
// as equal wherever they point. Any other address must match in both segment and offset; the same
// linear address written with another segment counts as different.
std::string Address(pc::FarPtr at) {
    if (at.segment == sim::layout::PrefixSegment) return "program";
    return Hex(at.segment, 4) + ":" + Hex(at.offset, 4);
}

// Only the register pairs go through Address. ES alone is shown as its plain value, so it has to
// be the same number in both builds even when it is the program's segment.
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

// Takes just the interrupts; OtherEntries takes the rest of the log. The two lists are compared
// separately, so the order of an interrupt relative to, say, a port write is not part of the
// comparison.
std::vector<std::string> Calls(const sim::RunResult& result) {
    std::vector<std::string> calls;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::Interrupt) calls.push_back(CallSignature(entry));
    return calls;
}

// The bytes from `from` up to but not including `to`, cut off at the end of the data, so a short
// or empty text gives fewer digits or none. The cast to uint8_t keeps bytes from 80h up from
// turning negative.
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
    // The transfer address takes bytes 14 to 17, offset first and then segment, so it can be read
    // only from a header of at least 18 bytes. A shorter one is printed byte by byte to its end.
    if (h.size() >= 18) {
        auto word = [&h](size_t at) {
            // Low byte first: 34h 12h gives 1234h. Without the inner casts a byte from 80h up
            // would be sign-extended and spoil the other half.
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
        // Added to block writes, port accesses and device requests, so a build that does one of
        // these with interrupts in the other state is reported even when the values agree.
        std::string interrupts = e.interruptsEnabled ? " IF=1" : " IF=0";
        switch (e.kind) {
            case sim::LogEntry::Kind::BlockWrite:
                // A block write carries its position in BX and the value written in AX of the
                // entry's `in` registers.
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
                // The tick is part of the text, so an event must come at the same tick in both
                // runs, not just in the same order.
                entries.push_back("event " + e.detail + " at tick " + std::to_string(e.tick));
                break;
            case sim::LogEntry::Kind::DeviceRequest:
                entries.push_back(DeviceRequest(e) + interrupts);
                break;
            // Left out here because Calls already lists them.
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
    // Ends at the first unequal pair or at the end of the shorter sequence. With host A B C D and
    // real A B X, `at` becomes 2: A and B are shown as common, then C D for the host and X for the
    // real binary.
    size_t at = 0;
    while (at < host.size() && at < real.size() && host[at] == real[at]) ++at;
    differences << what << " part at entry " << at << " (host build " << host.size() << ", real binary " << real.size()
                << "):\n";
    // The test on `at` keeps the unsigned subtraction from wrapping when the sequences part at
    // entry 0 or 1.
    for (size_t i = at >= 2 ? at - 2 : 0; i < at; ++i) differences << "    both: " << host[i] << "\n";
    for (size_t i = at; i < host.size() && i < at + 3; ++i) differences << "    host: " << host[i] << "\n";
    // When one sequence is just the beginning of the other, its loop prints nothing, and the two
    // lengths in the heading tell that it ended early.
    for (size_t i = at; i < real.size() && i < at + 3; ++i) differences << "    real: " << real[i] << "\n";
}

std::string ScreenText(const sim::RunResult& result) {
    std::string text;
    for (const std::string& line : ScreenLines(result)) text += "    |" + line + "\n";
    return text + "    (cursor at column " + std::to_string(result.cursorColumn) + ", row " +
           std::to_string(result.cursorRow) + ")\n";
}

// A field's value in a message: numbers as such (16-bit words in hex),
// texts as UTF-8 when they are short.
template <class T>
std::string FieldText(const T& value) {
    // bool and uint16_t are integral types too, so they have to be tested before the general
    // integral branch, which would print them as plain decimal numbers.
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return Hex(value, 4);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(+value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Two long texts of equal length show the same byte count here although they differ; the
        // comparison itself has used their full contents.
        if (value.size() > 80) return std::to_string(value.size()) + " bytes";
        return "\"" + harness::Cp437ToUtf8(value) + "\"";
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return value ? FieldText(*value) : "none";
    } else {
        // Affects the message only: a field of such a type is still compared with != by
        // BuildsAgree.
        return "(not shown)";
    }
}

// Keyed by the path relative to the folder, so files of two different temporary folders can be
// matched. Directories themselves are not recorded, so an extra empty one goes unnoticed.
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
    // This pass finds files missing after the real binary and files that differ; the second pass
    // looks only for names the host lacks, so a file is reported at most once.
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

// GoogleTest finds this function through the argument's namespace and uses it to print a row by
// its name.
void PrintTo(const BuildRow& row, std::ostream* out) { *out << row.name; }

// A call to INT 21h with AH=3Dh, for example, shows AL and DS:DX on entry, then carry and AX on
// return; a file name inside the program's segment appears just as "program".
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
        // Each run gets its own PC and disk, so nothing the host build writes is there when the
        // real binary starts. `setUp` is therefore called twice and must prepare both PCs alike.
        Pc pc;
        pc.Program(std::string(row.program->name) + ".COM");
        if (row.setUp) row.setUp(pc);
        runs.host = harness::Run(pc.scenario, row.program->entry);
        // The files are collected inside the block, while this run's PC and its disk still exist.
        runs.hostFiles = FilesIn(pc.disk);
    }
    {
        Pc pc;
        pc.Program(std::string(row.program->name) + ".COM");
        if (row.setUp) row.setUp(pc);
        // The simulated program name comes from `name` in both runs; `comFile` only picks the
        // binary to load.
        runs.real = emu::RunCom(pc.scenario, DosBuildFolder() + "/" + row.program->comFile);
        runs.realFiles = FilesIn(pc.disk);
    }
    return runs;
}

::testing::AssertionResult BuildsAgree(const BothRuns& runs) {
    const sim::RunResult& host = runs.host;
    const sim::RunResult& real = runs.real;
    std::ostringstream differences;
    // A run that was stopped or did not end through DOS counts as a difference by itself, so two
    // builds that fail in the same way do not pass as agreeing.
    for (const auto& [who, result] : {std::pair{"host build", &host}, std::pair{"real binary", &real}}) {
        if (!result->failure.empty())
            differences << "the simulated PC stopped the " << who << ": " << result->failure << "\n";
        else if (!result->exited)
            differences << "the " << who << " did not end through DOS\n";
    }
    // Every field of the result, as harness::Fields lists them: the log,
    // the notes, the vector tables and the screen each in its own way, the
    // others as values, so that a field added to the result is compared
    // from the start.
    harness::Fields<sim::RunResult>::Visit([&](const char* name, auto field) {
        using T = std::remove_cvref_t<decltype(host.*field)>;
        const std::string which = name;
        if constexpr (std::is_same_v<T, std::vector<sim::LogEntry>>) {
            CompareSequences("the interrupt calls", Calls(host), Calls(real), differences);
            CompareSequences("block writes, ports, critical errors and events", OtherEntries(host),
                             OtherEntries(real), differences);
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            CompareSequences(("the " + which + " (what the events recorded)").c_str(), host.*field, real.*field,
                             differences);
        } else if constexpr (std::is_same_v<T, std::string>) {
            // Leaves the visitor for this field only; the other fields are still visited.
            if (which == "failure") return;  // above
            if (which == "vectorsAtStart" || which == "vectorsAtEnd") {
                for (unsigned number = 0; number < 256; ++number) {
                    auto n = static_cast<uint8_t>(number);
                    pc::FarPtr h = harness::VectorIn(host.*field, n), r = harness::VectorIn(real.*field, n);
                    // The texts are compared, not the pointers, so a vector to a handler in the
                    // program's segment agrees even when the handler's offset differs between the
                    // builds.
                    if (Address(h) != Address(r))
                        differences << "vector " << Hex(n, 2) << " in " << which << ": host build " << Address(h)
                                    << ", real binary " << Address(r) << "\n";
                }
            } else if (host.*field != real.*field) {
                differences << (which == "screen" ? "the screens differ (below)" : which + ": host build " +
                                                                                      FieldText(host.*field) +
                                                                                      ", real binary " +
                                                                                      FieldText(real.*field))
                            << "\n";
            }
        } else {
            if (which == "exited") return;  // above
            if (host.*field != real.*field)
                differences << name << ": host build " << FieldText(host.*field) << ", real binary "
                            << FieldText(real.*field) << "\n";
        }
    });
    CompareFiles(runs.hostFiles, runs.realFiles, differences);
    // Has to come after the last comparison, since the empty stream is the verdict. The pictures
    // and screen texts below only illustrate a failure already found.
    if (differences.str().empty()) return ::testing::AssertionSuccess();
    if (host.screen != real.screen) differences << PictureOfTwoScreens(host, real, "host build", "real binary") << "\n";
    return ::testing::AssertionFailure() << differences.str() << "host build's screen:\n"
                                         << ScreenText(host) << "real binary's screen:\n"
                                         << ScreenText(real);
}

sim::RunResult ExpectBuildsAgree(const BuildRow& row) {
    BothRuns runs = RunBothBuilds(row);
    // EXPECT_TRUE does not end the test, so the row's own check still runs after a disagreement.
    // It sees only the real binary's result; the comparison is what ties the host build to it.
    EXPECT_TRUE(BuildsAgree(runs)) << row.name;
    if (row.check) row.check(runs.real);
    return runs.real;
}

}  // namespace test
