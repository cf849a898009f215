// The DOS build's VELMAR.COM itself on the simulated PC: DOS loads it before
// the program, it stays resident, and both the host build's Torvi and the
// real binaries talk to it. The C++ model of the redirector answers the
// same runs; the two must agree. Each runs with DOS's canonical names of
// the CD drive in both forms: MS-DOS's network form and DOSBox's plain one.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "emu/run_com.h"
#include "harness/run.h"
#include "sim/machine.h"
#include "support/build_comparison.h"

namespace {

using test::FromDosBuild;
using test::Pc;


// Torvi's list: the first CD by its file \EINS\ID.TXT (its list
// C:\NCD\EINS.NCD), the second by \ZWEI.ID.
void Lists(Pc& pc, const std::vector<std::string>& discFiles) {
    pc.disk.Write("NCD/TORVI.INI",
                  "KEY=\\EINS\\ID.TXT\r\nNCD=EINS\r\nNAM=Erste CD\r\n;\r\nKEY=\\ZWEI.ID\r\nNCD=zwei\r\nNAM=Zweite CD\r\n");
    for (const std::string& file : discFiles) pc.disc.Write(file, "x");
}

TEST(RealVelmar, TorviSetsTheTargetInItAsInTheModel) {
    struct Row {
        const char* name;
        std::string tail;
        std::vector<std::string> discFiles;
    } rows[] = {
        {"the first CD", "", {"EINS/ID.TXT"}},
        {"the second CD", "", {"ZWEI.ID"}},
        {"a CD with its own tree file", "", {"TREEINFO.NCD"}},
        {"an unknown CD", "", {"ANDERS.TXT"}},
        {"off", " /OFF", {"EINS/ID.TXT"}},
    };
    for (bool plain : {false, true})
    for (const Row& row : rows) {
        SCOPED_TRACE(plain ? "plain canonical names" : "network canonical names");
        Pc model;
        model.scenario.plainCdromNames = plain;
        Lists(model, row.discFiles);
        model.Tail(row.tail);
        sim::RunResult modelRun = harness::Run(model.scenario, test::Torvi.entry);

        Pc real;
        real.scenario.plainCdromNames = plain;
        Lists(real, row.discFiles);
        real.Tail(row.tail);
        real.NoRedirector();
        real.scenario.loads = {FromDosBuild("VELMAR.COM", " E:")};
        sim::RunResult realRun = emu::RunHostProgram(real.scenario, test::Torvi.entry);

        ASSERT_EQ(modelRun.failure, "") << row.name;
        ASSERT_EQ(realRun.failure, "") << row.name;
        EXPECT_EQ(realRun.exitCode, modelRun.exitCode) << row.name;
        ASSERT_TRUE(realRun.target.has_value()) << row.name << ": the real VELMAR answers the installation check";
        EXPECT_EQ(realRun.target, modelRun.target) << row.name;
    }
}

TEST(RealVelmar, TheRealProgramsInARowReadTheReplacementThroughIt) {
    // VELMAR E:, then TORVI.COM sets the target, then TREEREAD reads
    // E:\TREEINFO.NCD into C:\OUT.TXT: what it read is the first CD's list;
    // without TORVI.COM the target is the CD's own tree file.
    for (bool plain : {false, true})
    for (bool torvi : {true, false}) {
        SCOPED_TRACE(plain ? "plain canonical names" : "network canonical names");
        Pc pc;
        pc.scenario.plainCdromNames = plain;
        Lists(pc, {"EINS/ID.TXT"});
        pc.disc.Write("TREEINFO.NCD", "the CD's own tree file\r\n");
        pc.disk.Write("NCD/EINS.NCD", "the first CD's list\r\n");
        pc.NoRedirector();
        pc.scenario.loads = {FromDosBuild("VELMAR.COM", " E:")};
        if (torvi) pc.scenario.loads.push_back(FromDosBuild("TORVI.COM", ""));
        pc.Tail(" C:\\OUT.TXT O E:\\TREEINFO.NCD");
        sim::RunResult result = emu::RunCom(pc.scenario, test::DosBuildFolder() + "/TREEREAD.COM");
        ASSERT_EQ(result.failure, "");
        EXPECT_EQ(result.target, torvi ? "C:\\NCD\\EINS.NCD" : "E:\\TREEINFO.NCD");
        std::string read = pc.disk.Read("OUT.TXT");
        EXPECT_NE(read.find(torvi ? "the first CD's list" : "the CD's own tree file"), std::string::npos) << read;
        // VELMAR stays in its own block at the top of memory.
        ASSERT_FALSE(result.memoryChain.empty());
        EXPECT_NE(result.memoryChain.back().find(" VELMAR"), std::string::npos) << result.memoryChain.back();
    }
}

// VELMAR under faults, each row with its sound end. A call on the CD's
// tree file with a target that names one file ends as the same call on
// the target without VELMAR; with a target that is no absolute name of a
// file, as the call on the CD's own file without VELMAR. Either way the
// CD's file stays as it was and a file appears only where the target says.
TEST(RealVelmar, UnderFaultsEachCallEndsAsOnTheTargetOrOnTheCdsOwnFile) {
    struct Row {
        const char* name;
        std::string target;
        const char* operation;  // TREEREAD's letter
        std::string soundAs;    // the name that the call acts on instead
        std::string second = "";  // TREEREAD's second argument: the extended open's action
    } rows[] = {
        {"target file missing: open", "C:\\NCD\\MISSING.NCD", "O", "C:\\NCD\\MISSING.NCD"},
        {"target folder missing: open", "C:\\NOPE\\X.NCD", "O", "C:\\NOPE\\X.NCD"},
        {"target file missing: create makes it", "C:\\NCD\\NEW.NCD", "C", "C:\\NCD\\NEW.NCD"},
        {"target folder missing: create", "C:\\NOPE\\X.NCD", "C", "C:\\NOPE\\X.NCD"},
        {"target's drive missing", "Q:\\X.NCD", "O", "Q:\\X.NCD"},
        {"target's drive missing: create", "Q:\\X.NCD", "C", "Q:\\X.NCD"},
        {"a folder as target", "C:\\NCD", "O", "E:\\TREEINFO.NCD"},
        {"a folder as target: create", "C:\\NCD", "C", "E:\\TREEINFO.NCD"},
        {"wildcards in the target", "C:\\NCD\\*.NCD", "O", "E:\\TREEINFO.NCD"},
        {"wildcards in the target: create", "C:\\NCD\\*.NCD", "C", "E:\\TREEINFO.NCD"},
        {"a device as target", "NUL", "O", "E:\\TREEINFO.NCD"},
        {"a device as target: create", "C:\\NUL", "C", "E:\\TREEINFO.NCD"},
        {"a relative target", "X.NCD", "O", "E:\\TREEINFO.NCD"},
        {"a relative target: create", "X.NCD", "C", "E:\\TREEINFO.NCD"},
        // The extended open with each action code, on a target that is
        // there and on one that is not, and on a folder as target.
        {"extended open, open only", "C:\\NCD\\TREEINFO.NCD", "X", "C:\\NCD\\TREEINFO.NCD"},
        {"extended open 01: target missing", "C:\\NCD\\NEW.NCD", "X", "C:\\NCD\\NEW.NCD", "01"},
        {"extended open 02: replace", "C:\\NCD\\TREEINFO.NCD", "X", "C:\\NCD\\TREEINFO.NCD", "02"},
        {"extended open 10: create", "C:\\NCD\\NEW.NCD", "X", "C:\\NCD\\NEW.NCD", "10"},
        {"extended open 10: target there", "C:\\NCD\\TREEINFO.NCD", "X", "C:\\NCD\\TREEINFO.NCD", "10"},
        {"extended open 11: open", "C:\\NCD\\TREEINFO.NCD", "X", "C:\\NCD\\TREEINFO.NCD", "11"},
        {"extended open 11: create", "C:\\NCD\\NEW.NCD", "X", "C:\\NCD\\NEW.NCD", "11"},
        {"extended open 12: replace", "C:\\NCD\\TREEINFO.NCD", "X", "C:\\NCD\\TREEINFO.NCD", "12"},
        {"extended open 12: create", "C:\\NCD\\NEW.NCD", "X", "C:\\NCD\\NEW.NCD", "12"},
        {"extended open 12: a folder as target", "C:\\NCD", "X", "E:\\TREEINFO.NCD", "12"},
        // The other calls on a name.
        {"create new: target there", "C:\\NCD\\TREEINFO.NCD", "N", "C:\\NCD\\TREEINFO.NCD"},
        {"create new: target missing", "C:\\NCD\\NEW.NCD", "N", "C:\\NCD\\NEW.NCD"},
        {"attributes: target missing", "C:\\NCD\\MISSING.NCD", "A", "C:\\NCD\\MISSING.NCD"},
        {"delete: the target goes", "C:\\NCD\\TREEINFO.NCD", "D", "C:\\NCD\\TREEINFO.NCD"},
        {"delete: a folder as target", "C:\\NCD", "D", "E:\\TREEINFO.NCD"},
        // Find first and next in the caller's DTA: the target's entry
        // (of the same name, its own size).
        {"find first: the target's entry", "C:\\NCD\\TREEINFO.NCD", "F", "C:\\NCD\\TREEINFO.NCD"},
        {"find first and next in one DTA", "C:\\NCD\\TREEINFO.NCD", "G", "C:\\NCD\\TREEINFO.NCD"},
        {"find first: target missing", "C:\\NCD\\MISSING.NCD", "F", "C:\\NCD\\MISSING.NCD"},
        {"find first: a folder as target", "C:\\NCD", "F", "E:\\TREEINFO.NCD"},
    };
    const std::string own = "the CD's own tree file\r\n";
    for (const Row& row : rows) {
        // The files that a call may make where a target points.
        auto made = [](const Pc& pc) {
            std::vector<std::string> files;
            for (const char* file : {"NCD/TREEINFO.NCD", "NCD/NEW.NCD", "X.NCD", "NOPE"})
                files.push_back(!pc.disk.Exists(file) ? "-" : std::string(file) == "NOPE" ? "folder" : pc.disk.Read(file));
            return files;
        };
        auto run = [&](Pc& pc, bool velmar, const std::string& name) {
            pc.disc.Write("TREEINFO.NCD", own);
            pc.disk.Write("NCD/TREEINFO.NCD", "a list\r\n");
            pc.NoRedirector();
            if (velmar)
                pc.scenario.loads = {FromDosBuild("VELMAR.COM", " E:"), FromDosBuild("SETTGT.COM", " " + row.target)};
            pc.Tail(" C:\\OUT.TXT " + std::string(row.operation) + " " + name + (row.second.empty() ? "" : " " + row.second));
            sim::RunResult result = emu::RunCom(pc.scenario, test::DosBuildFolder() + "/TREEREAD.COM");
            EXPECT_EQ(pc.disc.Read("TREEINFO.NCD"), own) << row.name << ": the CD's file";
            return result;
        };
        Pc with, without;
        sim::RunResult redirected = run(with, true, "E:\\TREEINFO.NCD");
        sim::RunResult sound = run(without, false, row.soundAs);
        ASSERT_EQ(redirected.failure, "") << row.name;
        ASSERT_EQ(sound.failure, "") << row.name;
        EXPECT_EQ(redirected.target, row.target) << row.name;
        EXPECT_EQ(with.disk.Read("OUT.TXT"), without.disk.Read("OUT.TXT")) << row.name;
        EXPECT_EQ(redirected.exitCode, sound.exitCode) << row.name;
        EXPECT_EQ(made(with), made(without)) << row.name << ": the files on C:";
    }
}

// FLAGCALL opens the tree file under every flag a program sets before a
// call, then under none: each call comes back with the caller's own flags,
// the carry alone DOS's, as the same calls on the target itself give them.
TEST(RealVelmar, ARedirectedCallKeepsTheCallersFlagsButTheCarry) {
    constexpr unsigned CallerFlags = 0x0ED5, Carry = 0x0001;
    struct Row {
        const char* name;
        std::string target;
        bool fails;
    } rows[] = {
        {"a target that opens", "C:\\NCD\\TREEINFO.NCD", false},
        {"a missing target", "C:\\NCD\\MISSING.NCD", true},
        {"the drive's own tree file", "E:\\TREEINFO.NCD", false},
    };
    for (bool plain : {false, true})
    for (const Row& row : rows) {
        SCOPED_TRACE(plain ? "plain canonical names" : "network canonical names");
        auto run = [&](bool velmar, const std::string& name) {
            Pc pc;
            pc.scenario.plainCdromNames = plain;
            pc.disc.Write("TREEINFO.NCD", "the CD's own tree file\r\n");
            pc.disk.Write("NCD/TREEINFO.NCD", "a list\r\n");
            pc.NoRedirector();
            if (velmar)
                pc.scenario.loads = {FromDosBuild("VELMAR.COM", " E:"), FromDosBuild("SETTGT.COM", " " + row.target)};
            pc.Tail(" C:\\FLAGS.TXT " + name);
            sim::RunResult result = emu::RunCom(pc.scenario, test::DosBuildFolder() + "/FLAGCALL.COM");
            EXPECT_EQ(result.failure, "") << row.name;
            EXPECT_EQ(result.exitCode, 0) << row.name;
            return pc.disk.Read("FLAGS.TXT");
        };
        std::string redirected = run(true, "E:\\TREEINFO.NCD");
        EXPECT_EQ(redirected, run(false, row.target)) << row.name;
        unsigned all = 0, none = 0;
        ASSERT_EQ(std::sscanf(redirected.c_str(), "%x %x", &all, &none), 2) << row.name << ": " << redirected;
        EXPECT_EQ(all & ~Carry, CallerFlags & ~Carry) << row.name << ": " << redirected;
        EXPECT_EQ(none & ~Carry, 0u) << row.name << ": " << redirected;
        EXPECT_EQ(all & Carry, row.fails ? Carry : 0) << row.name;
        EXPECT_EQ(none & Carry, row.fails ? Carry : 0) << row.name;
    }
}

// Loading and unloading: a second load and /U under a later hook are
// refused with a message, nothing changed; /U otherwise leaves the vectors
// and the memory chain as before the load.
TEST(RealVelmar, LoadsAndUnloadsLeaveTheMachineAsTheySay) {
    // Hooks INT 21h and stays (see program_loading_test.cpp).
    const std::string hook(
        "\xEB\x12\x00\x00\x00\x00\x80\xFC\xF0\x75\x04\xB8\x34\x12\xCF\x2E\xFF\x2E\x02\x01\xB8\x21\x35\xCD\x21\x89\x1E"
        "\x02\x01\x8C\x06\x04\x01\xBA\x06\x01\xB8\x21\x25\xCD\x21\xBA\x20\x00\xB8\x00\x31\xCD\x21",
        49);
    auto velmar = [](const std::string& tail) { return FromDosBuild("VELMAR.COM", tail); };
    auto count = [](const std::vector<std::string>& chain, const std::string& owner) {
        size_t n = 0;
        for (const std::string& block : chain) n += block.find(" " + owner) != std::string::npos;
        return n;
    };
    struct Row {
        const char* name;
        std::vector<sim::LoadSetup> loads;
        const char* says;        // the last message
        size_t velmarBlocks;     // VELMAR's blocks in the chain at the end
        bool vectorsAsAtFirst;   // INT 21h as before the first load
    } rows[] = {
        {"loaded twice", {velmar(" E:"), velmar(" E:")}, "Velmar ist bereits installiert.", 1, false},
        {"/U under a later hook", {velmar(" E:"), sim::LoadSetup{hook, "", "C:\\HOOK.COM", false, std::nullopt}, velmar(" /U")},
         "Velmar nicht entfernt: ein sp\x84ter geladenes Programm h\x84ngt an INT 21h.", 1, false},
        {"/U", {velmar(" E:"), velmar(" /U")}, "Velmar entfernt.", 0, true},
        {"/U twice", {velmar(" E:"), velmar(" /U"), velmar(" /U")}, "Velmar ist nicht geladen.", 0, true},
    };
    Pc before;
    before.NoRedirector();
    before.scenario.loads = {FromDosBuild("SETTGT.COM", " C:\\X.NCD")};  // ends: nothing stays
    sim::RunResult none = emu::RunHostProgram(before.scenario, [] {
        pc::Registers regs{};
        regs.ax = 0x4C00;
        pc::Interrupt(0x21, regs);
    });
    ASSERT_EQ(none.failure, "");
    for (const Row& row : rows) {
        Pc pc;
        pc.NoRedirector();
        pc.scenario.loads = row.loads;
        sim::RunResult result = emu::RunHostProgram(pc.scenario, [] {
            pc::Registers regs{};
            regs.ax = 0x4C00;
            pc::Interrupt(0x21, regs);
        });
        ASSERT_EQ(result.failure, "") << row.name;
        std::string output = result.standardOutput;
        std::string last = output.substr(output.rfind('\n', output.size() - 2) + 1);
        EXPECT_EQ(last, std::string(row.says) + "\r\n") << row.name;
        EXPECT_EQ(count(result.memoryChain, "VELMAR"), row.velmarBlocks) << row.name;
        EXPECT_EQ(result.vectorsAtEnd.substr(0x21 * 4, 4) == none.vectorsAtEnd.substr(0x21 * 4, 4),
                  row.vectorsAsAtFirst)
            << row.name;
        if (row.vectorsAsAtFirst) {
            // The whole vector table, not only INT 21h.
            EXPECT_EQ(result.vectorsAtEnd, none.vectorsAtEnd) << row.name;
            EXPECT_EQ(result.memoryChain, none.memoryChain) << row.name;
        }
    }
}

}  // namespace
