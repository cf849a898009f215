// treeread: the file calls of TREEREAD.COM on a simulated PC that the
// command line describes (the machine options of torvi), so that a run of
// Torvi followed by reads of the tree file can go on the simulated PC as
// it goes in DOSBox (tests/dos/test_whole_system.py).
//
//     treeread MACHINE-OPTIONS -- OUT [D:[\DIR]] OP NAME [NAME2]
//
// OUT is a file on one of the machine's drives (--disk Y=DIR); with D: that
// drive is current for the call, with D:\DIR also that directory of it. OP
// is one of TREEREAD's: O open and read, X extended open and read (with
// NAME2 its action code in hex, "ok A" the action taken), C
// create, N create new (both write "TREEREAD" and CR LF), A get
// attributes, S set attributes to 0, D delete, R rename NAME to NAME2, F
// find first ("ok NAME SIZE"), G find first and next, then the same for
// NAME2 ("ok N1 N2 end E | M1 end E"), T the canonical name ("ok NAME").
// OUT gets what TREEREAD writes: "ok" (with A "ok N") or "error E" and CR
// LF, then for a read the bytes read. The exit code is TREEREAD's: 0 the
// call succeeded, 1 DOS refused it, 255 bad arguments.
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/machine_options.h"
#include "pc/machine.h"
#include "rt/dos.h"
#include "rt/program.h"
#include "tools/tools.h"

namespace {

constexpr uint8_t Refused = 1, BadArguments = 255;
constexpr uint16_t MostBytes = 4096;

std::vector<std::string> Words;  // OUT OP NAME [NAME2], set before the run
char Name[128], Name2[128], OutName[128], Place[128];
char Data[MostBytes];
char Dta[128];
const char Created[] = "TREEREAD\r\n";

void Copy(char (&to)[128], const std::string& from) { std::snprintf(to, sizeof to, "%s", from.c_str()); }

[[noreturn]] void Finish(const std::string& report, uint8_t code) {
    static char bytes[MostBytes + 32];
    std::snprintf(OutName, sizeof OutName, "%s", Words[0].c_str());
    uint16_t handle = 0, done = 0;
    size_t length = report.size() < sizeof bytes ? report.size() : sizeof bytes;
    report.copy(bytes, length);
    if (rt::dos::Create(pc::AddressOf(OutName), handle) != 0 ||
        rt::dos::Write(handle, pc::AddressOf(bytes), static_cast<uint16_t>(length), done) != 0 ||
        rt::dos::CloseHandle(handle) != 0)
        rt::Halt(BadArguments);
    rt::Halt(code);
}

[[noreturn]] void Outcome(const pc::Registers& regs, const std::string& ok) {
    if (regs.Carry()) Finish("error " + std::to_string(regs.ax) + "\r\n", Refused);
    Finish(ok, 0);
}

// Reads the open file `handle` into the report behind "ok".
[[noreturn]] void ReadAndFinish(uint16_t handle, const std::string& status = "") {
    uint16_t count = 0;
    pc::Registers regs{};
    regs.ax = rt::dos::Read(handle, pc::AddressOf(Data), MostBytes, count);
    regs.SetCarry(regs.ax != 0);
    rt::dos::CloseHandle(handle);
    Outcome(regs, "ok" + status + "\r\n" + std::string(Data, count));
}

pc::Registers Call(uint8_t function, char (&name)[128]) {
    pc::Registers regs{};
    regs.SetAh(function);
    regs.SetDsDx(pc::AddressOf(name));
    pc::Interrupt(0x21, regs);
    return regs;
}

// G: each search with find first and find next in one DTA.
[[noreturn]] void FindAll() {
    std::string report = "ok";
    for (int search = 0; search < 2; ++search) {
        if (search == 1 && Name2[0] == '\0') break;
        if (search == 1) report += " |";
        pc::Registers regs = Call(0x4E, search == 0 ? Name : Name2);
        for (; !regs.Carry(); regs = Call(0x4F, Name)) report += std::string(" ") + &Dta[0x1E];
        report += " end " + std::to_string(regs.ax);
    }
    Finish(report + "\r\n", 0);
}

void Body() {
    pc::Registers dta{};
    dta.SetAh(0x1A);
    dta.SetDsDx(pc::AddressOf(Dta));
    pc::Interrupt(0x21, dta);
    // D: or D:\DIR before OP: the drive (and its directory) current for the call.
    if (Words.size() > 1 && Words[1].size() >= 2 && Words[1][1] == ':') {
        Copy(Place, Words[1]);
        pc::Registers select{};
        select.SetAh(0x0E);
        select.SetDl(static_cast<uint8_t>((Words[1][0] & 0xDF) - 'A'));
        pc::Interrupt(0x21, select);
        if (Words[1].size() > 2 && Call(0x3B, Place).Carry()) rt::Halt(BadArguments);
        Words.erase(Words.begin() + 1);
    }
    if (Words.size() < 3 || Words[1].size() != 1) rt::Halt(BadArguments);
    Copy(Name, Words[2]);
    Copy(Name2, Words.size() > 3 ? Words[3] : "");
    pc::Registers regs{};
    regs.SetDsDx(pc::AddressOf(Name));
    switch (Words[1][0] & 0xDF) {
        case 'O':
            regs.SetAh(0x3D);
            pc::Interrupt(0x21, regs);
            if (!regs.Carry()) ReadAndFinish(regs.ax);
            Outcome(regs, "");
        case 'X': {
            pc::FarPtr name = pc::AddressOf(Name);
            regs = pc::Registers{};
            regs.ax = 0x6C00;
            regs.dx = 0x0001;  // open an existing file, create none
            // With NAME2, its action code (hex) for reading and writing.
            const bool action = Name2[0] != '\0';
            if (action) {
                regs.dx = static_cast<uint16_t>(std::strtoul(Name2, nullptr, 16));
                regs.bx = 2;
            }
            regs.ds = name.segment;
            regs.si = name.offset;
            pc::Interrupt(0x21, regs);
            if (!regs.Carry()) ReadAndFinish(regs.ax, action ? " " + std::to_string(regs.cx) : "");
            Outcome(regs, "");
        }
        case 'C':
        case 'N': {
            uint16_t handle = 0, done = 0;
            regs.ax = Words[1][0] == 'C' || Words[1][0] == 'c' ? rt::dos::Create(pc::AddressOf(Name), handle)
                                                               : rt::dos::CreateNew(pc::AddressOf(Name), handle);
            if (regs.ax == 0) regs.ax = rt::dos::Write(handle, pc::AddressOf(Created), sizeof Created - 1, done);
            if (regs.ax == 0) regs.ax = rt::dos::CloseHandle(handle);
            regs.SetCarry(regs.ax != 0);
            Outcome(regs, "ok\r\n");
        }
        case 'A':
            regs.ax = 0x4300;
            pc::Interrupt(0x21, regs);
            Outcome(regs, "ok " + std::to_string(regs.cx) + "\r\n");
        case 'S':
            regs.ax = 0x4301;
            regs.cx = 0;
            pc::Interrupt(0x21, regs);
            Outcome(regs, "ok\r\n");
        case 'F':
            regs = Call(0x4E, Name);
            Outcome(regs, "ok " + std::string(&Dta[0x1E]) + " " +
                              std::to_string(static_cast<uint8_t>(Dta[0x1A]) | static_cast<uint8_t>(Dta[0x1B]) << 8) +
                              "\r\n");
        case 'G':
            FindAll();
        case 'T': {
            pc::FarPtr in = pc::AddressOf(Name), out = pc::AddressOf(Data);
            regs.SetAh(0x60);
            regs.ds = in.segment;
            regs.si = in.offset;
            regs.es = out.segment;
            regs.di = out.offset;
            pc::Interrupt(0x21, regs);
            Outcome(regs, "ok " + std::string(Data) + "\r\n");
        }
        case 'D':
            regs.SetAh(0x41);
            pc::Interrupt(0x21, regs);
            Outcome(regs, "ok\r\n");
        case 'R': {
            if (Words.size() < 4) rt::Halt(BadArguments);
            pc::FarPtr to = pc::AddressOf(Name2);
            regs.SetAh(0x56);
            regs.es = to.segment;
            regs.di = to.offset;
            pc::Interrupt(0x21, regs);
            Outcome(regs, "ok\r\n");
        }
        default:
            rt::Halt(BadArguments);
    }
}

constexpr rt::ModuleStart Modules[] = {tools::StartTools};

void TreeReadProgram() { rt::RunProgram(Modules, sizeof(Modules) / sizeof(Modules[0]), Body); }

}  // namespace

int main(int argc, char** argv) {
    // The words behind "--" are TREEREAD's own, not a command tail.
    std::vector<char*> options;
    int i = 0;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) options.push_back(argv[i]);
    for (++i; i < argc; ++i) Words.emplace_back(argv[i]);
    options.push_back(nullptr);
    return host::RunHostProgram(static_cast<int>(options.size() - 1), options.data(), "treeread", TreeReadProgram);
}
