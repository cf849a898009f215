// Running a real .COM program (the DOS build's TORVI.COM, LIDRA.COM) on a
// fresh simulated PC under the emulated CPU, as harness::Run runs the host
// build's module code.
#pragma once

#include <functional>
#include <string>

#include "sim/machine_setup.h"

namespace sim {
class Machine;
}
#include "sim/run_result.h"

namespace emu {

class Cpu;

// DOS runs the programs of the machine's scenario.loads one after the
// other on `cpu`, each until it ends or stays resident; the CPU then runs
// the code of those that stayed for as long as it lives.
void RunLoads(sim::Machine& machine, Cpu& cpu);

// The most a .COM file can hold: the segment less the prefix's 256 bytes
// and the zero word that DOS puts on the stack at FFFEh, which would
// overwrite the image's last two bytes.
inline constexpr size_t MaxComSize = 0x10000 - 0x100 - 2;

// The contents of the .COM file `comFile`, read no further than a .COM
// can be long; false, with the reason in `why`, for a file that cannot be
// read, that is longer, or that is no regular file (a FIFO would wait for
// a writer, a device may never end).
bool ReadComFile(const std::string& comFile, std::string& image, std::string& why);

// Runs the .COM image `image` as RunCom runs a file's.
sim::RunResult RunComImage(const sim::Scenario& scenario, const std::string& image);

// Runs the host build's `program` as harness::Run does, with the programs
// of `scenario.loads` run before it under the emulated CPU, which then
// stays to run the code of those that stayed resident.
sim::RunResult RunHostProgram(const sim::Scenario& scenario, const std::function<void()>& program);

// Loads the .COM file `comFile` at 1000:0100 behind the prefix that the
// machine builds and runs it in a forked child, on a PC built from
// `scenario`; returns what the run left, as harness::Run does. A file that
// ReadComFile refuses, or that DOS could not load, makes a result with
// `failure` set.
sim::RunResult RunCom(const sim::Scenario& scenario, const std::string& comFile);

}  // namespace emu
