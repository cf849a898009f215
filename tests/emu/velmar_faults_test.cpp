// The real VELMAR under faults on the simulated PC, each row a run of
// programs in a row as a batch file runs them: VELMAR E:, SETTGT with the
// row's target, TREEREAD with one DOS call, VELMAR /U. Its sound end is the
// same TREEREAD call without VELMAR, on the name the call is meant to act
// on (the target, or the CD's own file when the target is no absolute name
// of a file): the same outcome, the same files on C:, the CD's file as it
// was, and after /U the whole interrupt vector table and the memory chain
// as in the run without VELMAR.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "emu/run_com.h"
#include "harness/run.h"
#include "sim/machine.h"
#include "support/build_comparison.h"

namespace {

using test::FromDosBuild;
using test::Pc;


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
    std::string readAfter = "-";  // with Loads::ReadAfterTheCall: what a read of the tree file then gave
};

// Changes to the PC of a row, made before the run.
using PcChange = std::function<void(Pc&)>;

// The programs of a row: all of them, those up to the target set, all but
// VELMAR /U, or all with a read of the tree file through VELMAR (TREEREAD
// into C:\AFTER.TXT) after the call.
enum class Loads { All, UpToTheTarget, UpToTheCall, ReadAfterTheCall };

Outcome RunRow(const Row& row, bool velmar, const PcChange& setUp = {}, Loads loads = Loads::All) {
    Pc pc;
    pc.NoRedirector();
    if (setUp) setUp(pc);
    pc.disc.Write("TREEINFO.NCD", OwnTreeFile);
    pc.disk.Write("NCD/TREEINFO.NCD", TargetList);
    pc.disk.Write("NCD/EINS.NCD", FirstList);
    pc.disk.Write("NCD/X.NCD", "x\r\n");
    // TREEREAD's switch (/E:) comes before OUT.
    std::string arguments = velmar ? row.call : row.soundAs;
    size_t switchEnd = arguments.starts_with("/") ? arguments.find(' ') + 1 : 0;
    sim::LoadSetup call = FromDosBuild(
        "TREEREAD.COM", " " + arguments.substr(0, switchEnd) + "C:\\OUT.TXT " + arguments.substr(switchEnd));
    if (velmar)
        pc.scenario.loads = {FromDosBuild("VELMAR.COM", " E:"), FromDosBuild("SETTGT.COM", " " + row.target)};
    if (loads != Loads::UpToTheTarget) pc.scenario.loads.push_back(call);
    if (loads == Loads::ReadAfterTheCall)
        pc.scenario.loads.push_back(FromDosBuild("TREEREAD.COM", " C:\\AFTER.TXT O E:\\TREEINFO.NCD"));
    if (velmar && (loads == Loads::All || loads == Loads::ReadAfterTheCall))
        pc.scenario.loads.push_back(FromDosBuild("VELMAR.COM", " /U"));
    Outcome outcome{RunLoads(pc.scenario), pc.disk.Exists("OUT.TXT") ? pc.disk.Read("OUT.TXT") : "-", Files(pc),
                    pc.disc.Read("TREEINFO.NCD")};
    if (pc.disk.Exists("AFTER.TXT")) outcome.readAfter = pc.disk.Read("AFTER.TXT");
    return outcome;
}

// The first name that a find shows in TREEREAD's status line ("ok NAME
// SIZE", "ok N1 N2 end E | M1 ..."), replaced.
std::string Renamed(std::string out, const std::string& from, const std::string& to) {
    size_t at = out.find(" " + from + " ");
    if (at != std::string::npos) out.replace(at + 1, from.size(), to);
    return out;
}

// The outcome with VELMAR, its critical errors (the interrupt's registers
// as DOS raised it) and those without.
struct Ends {
    std::string out;
    std::vector<pc::Registers> critical, criticalWithout;
};

std::vector<pc::Registers> CriticalErrors(const sim::RunResult& result) {
    std::vector<pc::Registers> raised;
    for (const sim::LogEntry& entry : result.log)
        if (entry.kind == sim::LogEntry::Kind::CriticalError) raised.push_back(entry.in);
    return raised;
}

Ends ExpectSoundEnd(const Row& row, const PcChange& setUp = {}) {
    SCOPED_TRACE(row.name);
    Outcome with = RunRow(row, true, setUp);
    Outcome without = RunRow(row, false, setUp);
    Ends ends{with.out, CriticalErrors(with.result), CriticalErrors(without.result)};
    // A run that DOS's own critical-error handler stopped (it asks the
    // user) stops so in both, at the same question.
    EXPECT_EQ(with.result.failure, without.result.failure);
    std::string expected = without.out;
    if (!row.targetEntry.empty()) expected = Renamed(expected, row.targetEntry, "TREEINFO.NCD");
    EXPECT_EQ(with.out, expected);
    EXPECT_EQ(with.files, without.files) << "the files on C:";
    EXPECT_EQ(with.cdFile, OwnTreeFile) << "the CD's file";
    if (!with.result.failure.empty()) return ends;
    // VELMAR went with /U, and left the machine as the run without it.
    const std::string& output = with.result.standardOutput;
    EXPECT_NE(output.find("Velmar entfernt.\r\n"), std::string::npos) << output;
    EXPECT_EQ(with.result.vectorsAtEnd, without.result.vectorsAtEnd) << "the interrupt vectors";
    EXPECT_EQ(with.result.memoryChain, without.result.memoryChain);
    EXPECT_EQ(with.result.filesOpenAtEnd, without.result.filesOpenAtEnd);
    return ends;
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
    EXPECT_NE(RunRow(own, false).out, ExpectSoundEnd(rows[0]).out);
}

// F:'s door is open: each call on F: raises the critical error.
void DoorOfFOpen(Pc& pc) {
    pc.SecondCdDrive();
    pc.secondDisc.Write("X.NCD", "the second CD's file\r\n");
    pc.scenario.cdDrives['F'].doorOpen = true;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(VelmarFaults, ATargetOnADriveThatIsNotReadyEndsAsTheCallOnTheTarget) {
    // F:'s door is open: DOS raises the critical error for each call on
    // F:, during VELMAR's check of the target as during the call, and
    // TREEREAD's handler answers (/E:) or DOS's own asks the user. Retry
    // waits a tick; F:'s door closes at tick 3.
    const std::string target = "F:\\X.NCD";
    auto rows = [&](const std::string& answers) {
        std::string e = answers.empty() ? "" : "/E:" + answers + " ";
        std::string name = answers.empty() ? "DOS asks" : answers;
        return std::vector<Row>{
            {"open", target, e + "O E:\\TREEINFO.NCD", e + "O " + target},
            {"create", target, e + "C E:\\TREEINFO.NCD", e + "C " + target},
            {"extended open, create or replace", target, e + "X E:\\TREEINFO.NCD 12", e + "X " + target + " 12"},
            {"attributes", target, e + "A E:\\TREEINFO.NCD", e + "A " + target},
            {"find first", target, e + "F E:\\TREEINFO.NCD", e + "F " + target, "X.NCD"},
            {"rename", target, e + "R E:\\TREEINFO.NCD C:\\NCD\\MOVED.NCD",
             e + "R " + target + " C:\\NCD\\MOVED.NCD"},
            {"rename to the tree file", target, e + "R C:\\NCD\\X.NCD E:\\TREEINFO.NCD",
             e + "R C:\\NCD\\X.NCD " + target},
        };
    };
    PcChange doorOpen = [](Pc& pc) {
        DoorOfFOpen(pc);
        pc.scenario.events.push_back(sim::Event::AtTick(3, "F:'s door closes", [](sim::Machine& machine) {
            machine.CdromDrive('F').SetDoorOpen(false);
        }));
    };
    for (const std::string answers : {"F", "I", "A", "R", ""}) {
        SCOPED_TRACE(answers.empty() ? "DOS asks the user" : "answers " + answers);
        for (const Row& row : rows(answers)) {
            Ends ends = ExpectSoundEnd(row, doorOpen);
            // Each critical error is F:'s, not ready, as on the call itself;
            // VELMAR's check of the target may ask DOS before the call.
            // (How often a retry comes depends on the tick the call
            // comes at, and VELMAR's run starts it later.)
            // DOS's own handler stops the run at its question, the same
            // in both runs (the failure above).
            if (answers.empty()) continue;
            ASSERT_FALSE(ends.criticalWithout.empty()) << row.name;
            if (answers == "F" || answers == "I") {
                // A failed check (83) is not asked again: the handler
                // answers once for VELMAR's check and once for the call.
                EXPECT_EQ(ends.critical.size(), ends.criticalWithout.size() + 1) << row.name;
            } else if (answers != "R") {
                EXPECT_GE(ends.critical.size(), ends.criticalWithout.size()) << row.name;
            }
            for (const pc::Registers& raised : ends.critical) {
                EXPECT_EQ(raised.ax, ends.criticalWithout.front().ax) << row.name;
                EXPECT_EQ(raised.di, ends.criticalWithout.front().di) << row.name;
            }
        }
    }
}

TEST(VelmarFaults, CallsFromTheCriticalErrorHandlerWhileDosIsBusy) {
    // While the critical-error handler runs, DOS is busy with the call that
    // raised it and takes only 01h-0Ch, 30h and 59h. The handler asks for
    // the extended error (E): each time, also when VELMAR's check of the
    // target raised it, DOS says not ready (21), nothing of VELMAR's own
    // failed calls. The handler opens the name again (O), which DOS does
    // not take then: the run stops there, with VELMAR as without it, before
    // anything is written.
    const std::string target = "F:\\X.NCD";
    const std::vector<Row> rows = {
        {"open", target, "O E:\\TREEINFO.NCD", "O " + target},
        {"create", target, "C E:\\TREEINFO.NCD", "C " + target},
        {"rename", target, "R E:\\TREEINFO.NCD C:\\NCD\\MOVED.NCD", "R " + target + " C:\\NCD\\MOVED.NCD"},
    };
    const std::string busy = "DOS is busy: the critical-error handler called INT 21h AH=";
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        Row asks = row;
        asks.call = "/E:E " + row.call;
        asks.soundAs = "/E:E " + row.soundAs;
        ExpectSoundEnd(asks, DoorOfFOpen);
        for (bool velmar : {true, false}) {
            Outcome run = RunRow(asks, velmar, DoorOfFOpen);
            size_t raised = CriticalErrors(run.result).size();
            EXPECT_GT(raised, 0u);
            EXPECT_EQ(Count(run.result.standardOutput, "[21]"), raised) << run.result.standardOutput;
            EXPECT_EQ(Count(run.result.standardOutput, "["), raised) << run.result.standardOutput;
        }
        Row opens = row;
        opens.call = "/E:O " + row.call;
        opens.soundAs = "/E:O " + row.soundAs;
        Outcome with = RunRow(opens, true, DoorOfFOpen);
        Outcome without = RunRow(opens, false, DoorOfFOpen);
        EXPECT_TRUE(with.result.failure.starts_with(busy)) << with.result.failure;
        EXPECT_TRUE(without.result.failure.starts_with(busy)) << without.result.failure;
        EXPECT_EQ(with.files, without.files);
        EXPECT_EQ(with.out, "-");
        EXPECT_EQ(with.cdFile, OwnTreeFile);
    }
}

TEST(VelmarFaults, CtrlBreakDuringARedirectedCallLeavesNothingHalfDone) {
    // TREEREAD turns BREAK on, so that DOS looks for Ctrl-C at each call,
    // VELMAR's calls on the way included; Ctrl-Break comes at each of DOS's
    // calls in turn while TREEREAD runs. Its Ctrl-C handler lets the call
    // go on (C): the call ends as on the target without a break. Or it
    // ends TREEREAD (E): the call is then done wholly or not at all, what
    // TREEREAD wrote of its outcome so far as it would have. Either way no
    // handle stays open, and VELMAR goes with /U, the machine as without it.
    const std::string target = "C:\\NCD\\TREEINFO.NCD";
    const std::vector<Row> rows = {
        {"open", target, "O E:\\TREEINFO.NCD", "O " + target},
        {"extended open, create or replace", "C:\\NCD\\NEW.NCD", "X E:\\TREEINFO.NCD 12",
         "X C:\\NCD\\NEW.NCD 12"},
        {"rename", target, "R E:\\TREEINFO.NCD C:\\NCD\\MOVED.NCD", "R " + target + " C:\\NCD\\MOVED.NCD"},
    };
    for (const char* handler : {"C", "E"})
    for (Row row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", the Ctrl-C handler " + handler);
        const Outcome untouched = RunRow(Row{row.name, row.target, "", "A C:\\NONE"}, false);
        const Outcome direct = RunRow(row, false);
        row.call = std::string("/B:") + handler + " " + row.call;
        const uint32_t first = RunRow(row, true, {}, Loads::UpToTheTarget).result.dosCalls;
        const uint32_t last = RunRow(row, true, {}, Loads::UpToTheCall).result.dosCalls;
        // The target among the files on C:.
        std::string relative = row.target.substr(3);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const size_t targetIndex = std::find(std::begin(FilesOnC), std::end(FilesOnC), relative) - std::begin(FilesOnC);
        ASSERT_LT(targetIndex, std::size(FilesOnC));
        std::set<uint8_t> takenAt;  // the functions before which DOS took the Ctrl-C
        for (uint32_t call = first; call <= last; ++call) {
            SCOPED_TRACE("Ctrl-Break at DOS's call " + std::to_string(call));
            Outcome broken = RunRow(
                row, true, [call](Pc& pc) { pc.scenario.events.push_back(sim::Event::BreakAtDosCall(call)); },
                Loads::ReadAfterTheCall);
            ASSERT_EQ(broken.result.failure, "");
            for (const sim::LogEntry& entry : broken.result.log)
                if (entry.kind == sim::LogEntry::Kind::Interrupt && entry.number == 0x23) takenAt.insert(entry.in.ah());
            if (*handler == 'C') {
                EXPECT_EQ(broken.out, direct.out);
                EXPECT_EQ(broken.files, direct.files);
            } else {
                EXPECT_TRUE(broken.files == direct.files || broken.files == untouched.files);
                EXPECT_TRUE(broken.out == "-" || direct.out.starts_with(broken.out)) << broken.out;
            }
            EXPECT_EQ(broken.cdFile, OwnTreeFile);
            // VELMAR goes on: the next read of the tree file reads the
            // target as it now is (or fails as DOS on it, when it went).
            std::string now = broken.files[targetIndex];
            EXPECT_EQ(broken.readAfter, now == "-" ? "error 2\r\n" : "ok\r\n" + now);
            EXPECT_EQ(broken.result.filesOpenAtEnd, 0);
            EXPECT_NE(broken.result.standardOutput.find("Velmar entfernt.\r\n"), std::string::npos);
            EXPECT_EQ(broken.result.vectorsAtEnd, direct.result.vectorsAtEnd);
            EXPECT_EQ(broken.result.memoryChain, direct.result.memoryChain);
        }
        // The breaks came inside VELMAR's own calls: the canonical name,
        // the check of the target (4400h on a file, 4300h on none).
        EXPECT_TRUE(takenAt.contains(0x60) && (takenAt.contains(0x44) || takenAt.contains(0x43))) << takenAt.size();
    }
}

}  // namespace
