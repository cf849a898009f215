// One scenario, two builds: the host build's module code (harness::Run) and the
// DOS build's real .COM under the emulated CPU (emu::RunCom), on the same
// simulated PC. A table of rows runs both and lists every difference in
// what a user or the PC would see: the screen, the cursor (and its shape,
// the CRT controller's cursor, the mode and page, a CGA's snow, the
// speaker's tone), the exit code,
// the redirector's target, the vectors at the end, the interrupts the
// program issued (function codes and the registers that carry meaning),
// the device requests (header and control block as sent; the transfer
// address, in the program's segment, only as "program"), the files on C:,
// the writes into the redirector's block, the port
// accesses, the critical
// errors, the events (and what their actions recorded with Note) and the
// time the run took.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/run_result.h"
#include "support/scenario_builder.h"

namespace test {

// A program in both builds.
struct BuiltProgram {
    const char* name;     // "TORVI", for messages and the environment block
    void (*entry)();      // its entry in the host build
    const char* comFile;  // its file in the DOS build's folder
};
extern const BuiltProgram Torvi;
extern const BuiltProgram Lidra;

// The folder of the DOS build's .COM files: DOS_BUILD_DIR from the
// environment, else the one this test was configured with.
std::string DosBuildFolder();
// A .COM of the DOS build that DOS loads before the program, with its tail
// (" E:") and its name ("C:\VELMAR.COM"); a file that cannot be read
// fails the test.
sim::LoadSetup FromDosBuild(const std::string& file, const std::string& tail);

struct BuildRow {
    std::string name;
    const BuiltProgram* program;
    std::function<void(Pc&)> setUp;  // on a fresh Pc (C:, E: with a disc, VELMAR on E:, NCD=C:\NCD)
    // More checks on the real binary's run (the comparison already holds).
    std::function<void(const sim::RunResult&)> check;
};

void PrintTo(const BuildRow& row, std::ostream* out);

// The registers of one call that carry meaning, as text: "INT 21h AH=48h
// BX=0F62h -> CF=0 AX=2000h". An address in the program's own segment is
// shown as "program": its offset differs between the builds.
std::string CallSignature(const sim::LogEntry& call);

struct BothRuns {
    sim::RunResult host, real;
    // The files on C: after each run: path below the drive, contents.
    std::map<std::string, std::string> hostFiles, realFiles;
};
// Runs the row on both builds.
BothRuns RunBothBuilds(const BuildRow& row);
// Success when both runs ended through DOS and agree on everything listed
// above; otherwise every difference, and the two screens.
::testing::AssertionResult BuildsAgree(const BothRuns& runs);

// Runs the row on both builds and checks that they agree (and the row's own
// checks); the real binary's result.
sim::RunResult ExpectBuildsAgree(const BuildRow& row);

}  // namespace test
