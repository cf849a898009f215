// The real VELMAR under faults on the simulated PC, each row a run of
// programs in a row as a batch file runs them: VELMAR E:, SETTGT with the
// row's target, TREEREAD with one DOS call, VELMAR /U. Its sound end is the
// same TREEREAD call without VELMAR, on the name the call is meant to act
// on (the target, or the CD's own file when the target is no absolute name
// of a file): the same outcome, the same files on C:, the CD's file as it
// was, and after /U the whole interrupt vector table and the memory chain
// as in the run without VELMAR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/run_com.h"
#include "harness/run.h"
#include "sim/machine.h"
#include "support/build_comparison.h"

namespace {

using test::Pc;

sim::LoadSetup FromDosBuild(const std::string& file, const std::string& tail) {
    sim::LoadSetup load;
    std::string why;
    if (!emu::ReadComFile(test::DosBuildFolder() + "/" + file, load.image, why)) ADD_FAILURE() << file << ": " << why;
    load.commandTail = tail;
    load.programName = "C:\\" + file;
    return load;
}

// The program after the loads only ends: the result shows what they left.
sim::RunResult RunLoads(const sim::Scenario& scenario) {
    return emu::RunHostProgram(scenario, [] {
        pc::Registers regs{};
        regs.ax = 0x4C00;
        pc::Interrupt(0x21, regs);
    });
}

const std::string OwnTreeFile = "the CD's own tree file\r\n";
const std::string TargetList = "a list\r\n";
const std::string FirstList = "the first CD's list, longer than the CD's own\r\n";

// The files that the calls of the rows may make, move or remove on C:.
const char* const FilesOnC[] = {"NCD/TREEINFO.NCD", "NCD/EINS.NCD", "NCD/NEW.NCD", "NCD/MOVED.NCD",
                                "NCD/X.NCD",        "MOVED.NCD",    "X.NCD"};

std::vector<std::string> Files(const Pc& pc) {
    std::vector<std::string> files;
    for (const char* file : FilesOnC) files.push_back(pc.disk.Exists(file) ? pc.disk.Read(file) : "-");
    return files;
}

// 65 characters without a zero byte: the whole target field, a name cut at
// the block's end.
std::string CutTarget() {
    std::string target = "C:\\NCD\\";
    while (target.size() < 65 - 12) target += "A\\";
    target.resize(65 - 12);
    if (target.back() != '\\') target.back() = '\\';
    return target + "TREEINFO.NCD";
}

struct Row {
    const char* name;
    std::string target;  // SETTGT's tail: the text (with "/N " in front: no zero byte behind it)
    std::string call;    // TREEREAD's arguments behind OUT, with VELMAR
    std::string soundAs; // the same call on the names it is meant to act on, without VELMAR
    // A find first's name as VELMAR shows it in the caller's DTA: the
    // target's entry under the tree file's name (empty: as the call without).
    std::string targetEntry = "";
};

struct Outcome {
    sim::RunResult result;
    std::string out;  // what TREEREAD wrote
    std::vector<std::string> files;
    std::string cdFile;
};

Outcome RunRow(const Row& row, bool velmar) {
    Pc pc;
    pc.NoRedirector();
    pc.disc.Write("TREEINFO.NCD", OwnTreeFile);
    pc.disk.Write("NCD/TREEINFO.NCD", TargetList);
    pc.disk.Write("NCD/EINS.NCD", FirstList);
    pc.disk.Write("NCD/X.NCD", "x\r\n");
    sim::LoadSetup call = FromDosBuild("TREEREAD.COM", " C:\\OUT.TXT " + (velmar ? row.call : row.soundAs));
    if (velmar)
        pc.scenario.loads = {FromDosBuild("VELMAR.COM", " E:"), FromDosBuild("SETTGT.COM", " " + row.target), call,
                             FromDosBuild("VELMAR.COM", " /U")};
    else
        pc.scenario.loads = {call};
    Outcome outcome{RunLoads(pc.scenario), pc.disk.Exists("OUT.TXT") ? pc.disk.Read("OUT.TXT") : "-", Files(pc),
                    pc.disc.Read("TREEINFO.NCD")};
    return outcome;
}

// The first name that a find shows in TREEREAD's status line ("ok NAME
// SIZE", "ok N1 N2 end E | M1 ..."), replaced.
std::string Renamed(std::string out, const std::string& from, const std::string& to) {
    size_t at = out.find(" " + from + " ");
    if (at != std::string::npos) out.replace(at + 1, from.size(), to);
    return out;
}

std::string ExpectSoundEnd(const Row& row) {
    SCOPED_TRACE(row.name);
    Outcome with = RunRow(row, true);
    Outcome without = RunRow(row, false);
    EXPECT_EQ(with.result.failure, "");
    EXPECT_EQ(without.result.failure, "");
    std::string expected = without.out;
    if (!row.targetEntry.empty()) expected = Renamed(expected, row.targetEntry, "TREEINFO.NCD");
    EXPECT_EQ(with.out, expected);
    EXPECT_EQ(with.files, without.files) << "the files on C:";
    EXPECT_EQ(with.cdFile, OwnTreeFile) << "the CD's file";
    // VELMAR went with /U, and left the machine as the run without it.
    const std::string& output = with.result.standardOutput;
    EXPECT_NE(output.find("Velmar entfernt.\r\n"), std::string::npos) << output;
    EXPECT_EQ(with.result.vectorsAtEnd, without.result.vectorsAtEnd) << "the interrupt vectors";
    EXPECT_EQ(with.result.memoryChain, without.result.memoryChain);
    EXPECT_EQ(with.result.filesOpenAtEnd, without.result.filesOpenAtEnd);
    return with.out;
}

TEST(VelmarFaults, RenameOfTheTreeFileTheTargetAndToTheTreeFile) {
    const std::string tree = "E:\\TREEINFO.NCD";
    const std::string target = "C:\\NCD\\TREEINFO.NCD";
    const std::vector<Row> rows = {
        {"the tree file renamed: the target moves", target, "R " + tree + " C:\\NCD\\MOVED.NCD",
         "R " + target + " C:\\NCD\\MOVED.NCD"},
        {"the tree file renamed into another folder", target, "R " + tree + " C:\\MOVED.NCD",
         "R " + target + " C:\\MOVED.NCD"},
        {"the tree file renamed onto a file that is there", target, "R " + tree + " C:\\NCD\\X.NCD",
         "R " + target + " C:\\NCD\\X.NCD"},
        {"the tree file renamed to another drive", target, "R " + tree + " E:\\MOVED.NCD",
         "R " + target + " E:\\MOVED.NCD"},
        {"a file renamed to the tree file: the target is there", target, "R C:\\NCD\\X.NCD " + tree,
         "R C:\\NCD\\X.NCD " + target},
        {"a file renamed to the tree file: it becomes the target", "C:\\NCD\\NEW.NCD", "R C:\\NCD\\X.NCD " + tree,
         "R C:\\NCD\\X.NCD C:\\NCD\\NEW.NCD"},
        {"the tree file renamed to itself", target, "R " + tree + " e:\\treeinfo.ncd", "R " + target + " " + target},
        {"the target renamed by its own name", target, "R " + target + " C:\\NCD\\MOVED.NCD",
         "R " + target + " C:\\NCD\\MOVED.NCD"},
        {"the tree file renamed: target missing", "C:\\NCD\\MISSING.NCD", "R " + tree + " C:\\NCD\\MOVED.NCD",
         "R C:\\NCD\\MISSING.NCD C:\\NCD\\MOVED.NCD"},
        {"the tree file renamed: target's folder missing", "C:\\NOPE\\X.NCD", "R " + tree + " C:\\NCD\\MOVED.NCD",
         "R C:\\NOPE\\X.NCD C:\\NCD\\MOVED.NCD"},
        {"the tree file renamed: target's drive missing", "Q:\\X.NCD", "R " + tree + " C:\\NCD\\MOVED.NCD",
         "R Q:\\X.NCD C:\\NCD\\MOVED.NCD"},
        {"a file renamed to the tree file: target's drive missing", "Q:\\X.NCD", "R C:\\NCD\\X.NCD " + tree,
         "R C:\\NCD\\X.NCD Q:\\X.NCD"},
        // A target that is no absolute name of a file: the CD's own file
        // answers (a rename on the CD is refused), nothing on C: moves.
        {"the tree file renamed: a folder as target", "C:\\NCD", "R " + tree + " C:\\MOVED.NCD",
         "R " + tree + " C:\\MOVED.NCD"},
        {"a file renamed to the tree file: a folder as target", "C:\\NCD", "R C:\\NCD\\X.NCD " + tree,
         "R C:\\NCD\\X.NCD " + tree},
        {"the tree file renamed: wildcards in the target", "C:\\NCD\\*.NCD", "R " + tree + " C:\\NCD\\MOVED.NCD",
         "R " + tree + " C:\\NCD\\MOVED.NCD"},
        {"a file renamed to the tree file: wildcards in the target", "C:\\NCD\\*.NCD", "R C:\\NCD\\X.NCD " + tree,
         "R C:\\NCD\\X.NCD " + tree},
        {"the tree file renamed: a device as target", "C:\\NUL", "R " + tree + " C:\\NCD\\MOVED.NCD",
         "R " + tree + " C:\\NCD\\MOVED.NCD"},
        {"the tree file renamed: a relative target", "NCD\\TREEINFO.NCD", "R " + tree + " C:\\NCD\\MOVED.NCD",
         "R " + tree + " C:\\NCD\\MOVED.NCD"},
        {"the tree file renamed: a target cut at the block's end", "/N " + CutTarget(),
         "R " + tree + " C:\\NCD\\MOVED.NCD", "R " + tree + " C:\\NCD\\MOVED.NCD"},
    };
    for (const Row& row : rows) ExpectSoundEnd(row);
}

TEST(VelmarFaults, ATargetCutAtTheBlocksEndLeavesEachCallToTheCdsOwnFile) {
    const std::string cut = "/N " + CutTarget();
    ASSERT_EQ(CutTarget().size(), 65u);
    const std::vector<Row> rows = {
        {"open", cut, "O E:\\TREEINFO.NCD", "O E:\\TREEINFO.NCD"},
        {"create", cut, "C E:\\TREEINFO.NCD", "C E:\\TREEINFO.NCD"},
        {"extended open, create or replace", cut, "X E:\\TREEINFO.NCD 12", "X E:\\TREEINFO.NCD 12"},
        {"delete", cut, "D E:\\TREEINFO.NCD", "D E:\\TREEINFO.NCD"},
        {"attributes", cut, "A E:\\TREEINFO.NCD", "A E:\\TREEINFO.NCD"},
        {"find first", cut, "F E:\\TREEINFO.NCD", "F E:\\TREEINFO.NCD"},
    };
    for (const Row& row : rows) ExpectSoundEnd(row);
}

TEST(VelmarFaults, FindShowsTheTargetsEntryUnderTheTreeFilesName) {
    // The target's entry differs from the CD's in name and size: the DTA
    // shows its size under the tree file's name.
    const std::vector<Row> rows = {
        {"find first", "C:\\NCD\\EINS.NCD", "F E:\\TREEINFO.NCD", "F C:\\NCD\\EINS.NCD", "EINS.NCD"},
        {"find first and next in one DTA", "C:\\NCD\\EINS.NCD", "G E:\\TREEINFO.NCD", "G C:\\NCD\\EINS.NCD",
         "EINS.NCD"},
        {"find first and next, then a search of C:\\NCD in the same DTA", "C:\\NCD\\EINS.NCD",
         "G E:\\TREEINFO.NCD C:\\NCD\\*.NCD", "G C:\\NCD\\EINS.NCD C:\\NCD\\*.NCD", "EINS.NCD"},
    };
    for (const Row& row : rows) ExpectSoundEnd(row);
    // The CD's own entry shows another size: the row above saw the target's.
    Row own = rows[0];
    own.soundAs = own.call;
    EXPECT_NE(RunRow(own, false).out, ExpectSoundEnd(rows[0]));
}

}  // namespace
