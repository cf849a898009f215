#include "emu/run_com.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emu/cpu.h"
#include "harness/run.h"
#include "sim/host_files.h"
#include "sim/machine.h"
#include "sim/program_start.h"

namespace emu {

namespace {

constexpr uint16_t ImageOffset = 0x0100;

// What DOS does to start a .COM in the program's block: the image behind
// the prefix, the block's end in the prefix, the stack at the top of the
// segment (or of a smaller block) with a zero word on it, so that a RET
// reaches the INT 20h at the prefix's start.

[[noreturn]] void StartCom(sim::Machine& machine, const std::string& image) {
    Cpu cpu(machine);
    machine.ProgramOnCpu();
    if (!machine.Setup().loads.empty()) RunLoads(machine, cpu);
    uint32_t prefix = sim::layout::PrefixSegment * 16u;
    // The block's end as the prefix says it, past the programs that stayed.
    uint16_t end = static_cast<uint16_t>(machine.Peek(prefix + sim::prefix::BlockEnd) |
                                         machine.Peek(prefix + sim::prefix::BlockEnd + 1) << 8);
    uint32_t blockBytes = (static_cast<uint32_t>(end) - sim::layout::PrefixSegment) * 16u;
    if (image.size() > MaxComSize || ImageOffset + image.size() > blockBytes)
        machine.Fail("DOS cannot load a program of " + std::to_string(image.size()) + " bytes into a block of " +
                     std::to_string(blockBytes) + " bytes");
    for (size_t i = 0; i < image.size(); ++i)
        machine.Poke(prefix + ImageOffset + static_cast<uint32_t>(i), static_cast<uint8_t>(image[i]));
    auto stackPointer = static_cast<uint16_t>((blockBytes < 0x10000u ? blockBytes : 0x10000u) - 2);
    machine.Poke(prefix + stackPointer, 0);
    machine.Poke(prefix + stackPointer + 1, 0);
    cpu.Run(pc::FarPtr{ImageOffset, sim::layout::PrefixSegment}, stackPointer);
}

}  // namespace

// DOS runs the programs to load before the program, one after the other,
// each on `cpu` until it ends.
void RunLoads(sim::Machine& machine, Cpu& cpu) {
    sim::Dos& dos = machine.DiskOperatingSystem();
    if (machine.ProgramIsOnCpu() && !dos.RoomAboveProgramSegment()) dos.LoadsInProgramSegment();
    for (const sim::LoadSetup& load : machine.Setup().loads) {
        uint16_t stackPointer = 0;
        uint8_t exitCode = 0;
        pc::FarPtr entry = dos.LoadAndStart(load, stackPointer, [&cpu, &exitCode](uint8_t code) {
            exitCode = code;
            cpu.LoadedEnded();
        });
        cpu.RunLoaded(entry, stackPointer);
        if (load.redirectorTarget && !machine.SetResidentTarget(*load.redirectorTarget))
            machine.Fail(load.programName + load.commandTail + " left no redirector resident (exit code " +
                         std::to_string(exitCode) + ")");
    }
    dos.LoadsDone();
}

bool ReadComFile(const std::string& comFile, std::string& image, std::string& why) {
    if (!sim::IsRegularHostFile(comFile, why)) return false;
    std::FILE* file = std::fopen(comFile.c_str(), "rb");
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    // One byte more than fits tells a file that is too long (or endless,
    // as a device can be) without reading it all.
    image.resize(MaxComSize + 1);
    image.resize(std::fread(image.data(), 1, image.size(), file));
    bool failed = std::ferror(file) != 0;
    int error = errno;
    std::fclose(file);
    if (failed) {
        why = std::strerror(error);
        return false;
    }
    if (image.size() > MaxComSize) {
        why = "longer than " + std::to_string(MaxComSize) + " bytes, the most a .COM program can hold";
        return false;
    }
    return true;
}

sim::RunResult RunComImage(const sim::Scenario& scenario, const std::string& image) {
    return harness::RunLoader(scenario, [&image] { StartCom(sim::Current(), image); });
}

sim::RunResult RunHostProgram(const sim::Scenario& scenario, const std::function<void()>& program) {
    if (scenario.loads.empty()) return harness::Run(scenario, program);
    return harness::RunLoader(scenario, [&scenario, &program] {
        // The CPU runs the loaded programs' code for as long as the run
        // lasts: a vector that one of them hooked leads into it. The
        // program's start-up follows them, as it does in DOS.
        // The host build's program takes its whole segment (its objects):
        // on a PC whose memory ends within it, its start-up says "Zu wenig
        // Speicher." before they could run, which is how it would end
        // after them.
        if (scenario.memoryTop < sim::layout::PrefixSegment + sim::layout::SegmentParagraphs) sim::CheckProgramBlock();
        auto* cpu = new Cpu(sim::Current());
        RunLoads(sim::Current(), *cpu);
        sim::CheckProgramBlock();
        program();
    });
}

sim::RunResult RunCom(const sim::Scenario& scenario, const std::string& comFile) {
    std::string image, why;
    if (!ReadComFile(comFile, image, why)) {
        sim::RunResult result;
        result.failure = "cannot read the program file " + comFile + ": " + why;
        return result;
    }
    return RunComImage(scenario, image);
}

}  // namespace emu
