// How the simulated DOS reads names: the one resolution (sim/dos_names.h)
// as a table, and the calls that show it at the interrupt level: the
// canonical name (60h), the current drive and directory (0Eh, 19h, 3Bh,
// 47h) and find first and next (4Eh, 4Fh).
#include <gtest/gtest.h>

#include <cstdio>

#include "harness/run.h"
#include "rt/dos.h"
#include "sim/dos_names.h"
#include "sim/machine.h"
#include "support/scenario_builder.h"

namespace {

using sim::dos_names::Canonical;
using sim::dos_names::Context;
using sim::dos_names::Resolve;

// One row of the table: a name as a program would pass it and the single string expected back,
// whether a path or an error.
struct NameRow {
    const char* name;
    const char* canonical;  // as MS-DOS answers 60h, or "error N"
};

// C: current, its current directory \DOS; E:'s is \SUB; E: is a drive of
// the CD-ROM extension.
std::string Answer(const char* text) {
    Context context;
    context.currentDrive = 'C';
    context.drives = "CE";
    // Directories are indexed by drive letter from A = 0 and stored without the leading backslash.
    context.directories['C' - 'A'] = "DOS";
    context.directories['E' - 'A'] = "SUB\\DEEP";
    sim::dos_names::Name name = Resolve(text, context);
    // Checked first, because a refused name has no canonical form to print.
    if (name.error != 0) return "error " + std::to_string(name.error);
    // The second argument asks for the network form, \\E.\A.\, which only the CD-ROM extension's
    // drive gets.
    return Canonical(name, name.drive == 'E');
}

TEST(DosNames, AreResolvedAsDosResolvesThem) {
    const NameRow rows[] = {
        {"C:\\DOS\\COMMAND.COM", "C:\\DOS\\COMMAND.COM"},
        {"c:\\dos\\command.com", "C:\\DOS\\COMMAND.COM"},
        {"C:/DOS/COMMAND.COM", "C:\\DOS\\COMMAND.COM"},
        {"C:\\DOS\\\\COMMAND.COM", "C:\\DOS\\COMMAND.COM"},
        {"\\\\DOS\\COMMAND.COM", "C:\\DOS\\COMMAND.COM"},
        {"C:\\.\\DOS\\.\\COMMAND.COM", "C:\\DOS\\COMMAND.COM"},
        {"C:\\SUB\\..\\DOS\\COMMAND.COM", "C:\\DOS\\COMMAND.COM"},
        {"C:\\..\\..\\X", "C:\\X"},
        // Each part cut to 8 + 3; a trailing dot leaves no extension.
        {"C:\\VERZEICHXX\\DATEI.EXTX", "C:\\VERZEICH\\DATEI.EXT"},
        {"C:\\VERZEICH.", "C:\\VERZEICH"},
        {"C:\\VERZEICH.\\A", "C:\\VERZEICH\\A"},
        // The blanks at the end of a field are its padding: a name is the
        // same without them; a blank inside stays part of it.
        {"C:\\EXIST .TXT", "C:\\EXIST.TXT"},
        {"C:\\EXIST.TXT ", "C:\\EXIST.TXT"},
        {"C:\\VERZEICH \\A", "C:\\VERZEICH\\A"},
        {"C:\\ABCDEFG XY.TXT", "C:\\ABCDEFG.TXT"},
        {"C:\\A B.C D", "C:\\A B.C D"},
        {"C:\\   .TXT", "error 2"},
        // Relative to the drive's current directory.
        {"COMMAND.COM", "C:\\DOS\\COMMAND.COM"},
        {"..\\AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT"},
        {"C:", "C:\\DOS"},
        {"C:\\", "C:\\"},
        {"\\", "C:\\"},
        // A drive of the CD-ROM extension: the network form.
        {"E:\\TREEINFO.NCD", "\\\\E.\\A.\\TREEINFO.NCD"},
        {"E:TREEINFO.NCD", "\\\\E.\\A.\\SUB\\DEEP\\TREEINFO.NCD"},
        {"E:..\\..\\TREEINFO.NCD", "\\\\E.\\A.\\TREEINFO.NCD"},
        {"e:/sub/../treeinfo.ncd", "\\\\E.\\A.\\TREEINFO.NCD"},
        {"E:\\TREEINFOXX.NCDX", "\\\\E.\\A.\\TREEINFO.NCD"},
        {"E:\\", "\\\\E.\\A.\\"},
        // Devices, in any directory and with any extension.
        {"NUL", "C:/NUL"},
        {"C:\\DOS\\NUL.TXT", "C:/NUL"},
        {"E:\\CON", "E:/CON"},
        {"CLOCK$", "C:/CLOCK$"},
        {"NULL", "C:\\DOS\\NULL"},
        // Wildcards: "*" as "?" to the end of its field; only in the last part.
        {"C:\\*.*", "C:\\????????.???"},
        {"C:\\AB*.N?D", "C:\\AB??????.N?D"},
        {"C:\\*\\X", "error 3"},
        // Refused.
        {"A.B.C", "error 2"},
        {"C:\\TREEINFO.NCD.", "error 2"},
        {"C:\\A.B.C\\X", "error 3"},
        {"C:\\A|B", "error 2"},
        {"C:\\.NCD", "error 2"},
        {"Q:\\X", "error 3"},
        {"", "error 2"},
    };
    for (const NameRow& row : rows) EXPECT_EQ(Answer(row.name), row.canonical) << row.name;
    EXPECT_EQ(Answer(std::string(127, 'A').c_str()).rfind("C:\\DOS\\AAAAAAAA", 0), 0u);
    EXPECT_EQ(Answer(std::string(128, 'A').c_str()), "error 3");
}

// Function 29h's parse into an FCB, for the cases besides those that the
// battery of DOS calls compares with DOSBox: the FCB's fields before the
// parse are "?" (drive 9), so that a kept field shows.
TEST(DosNames, ParsedIntoAnFcb) {
    struct Row {
        const char* text;
        uint8_t flags;
        uint8_t result;
        const char* fcb;  // the drive number as a digit, the 11 characters
        size_t consumed;
    } rows[] = {
        {"c:name.ext", 0, 0, "3NAME    EXT", 10},
        {"q:name", 0, 0xFF, "0NAME       ", 6},
        {"name", 0, 0, "0NAME       ", 4},
        {"name", 2, 0, "9NAME       ", 4},
        {"name", 8, 0, "0NAME    ???", 4},
        {".ext", 4, 0, "0????????EXT", 4},
        {"nameislong.extension", 0, 0, "0NAMEISLOEXT", 20},
        {"a*.b?", 0, 1, "0A???????B? ", 5},
        {"\t ;name", 1, 0, "0NAME       ", 7},
        {";name", 0, 0, "0           ", 0},
        {"  a b", 0, 0, "0A          ", 3},
        {"na|me", 0, 0, "0NA         ", 2},
        {"", 14, 0, "9???????????", 0},
    };
    for (const Row& row : rows) {
        std::array<uint8_t, 12> before;
        before.fill('?');
        before[0] = 9;
        std::string text = row.text;
        sim::dos_names::ParsedFcbName parsed = sim::dos_names::ParseFcbName(text, row.flags, "CE", before);
        std::string fcb(1, static_cast<char>('0' + parsed.fcb[0]));
        fcb.append(parsed.fcb.begin() + 1, parsed.fcb.end());
        EXPECT_EQ(parsed.result, row.result) << row.text;
        EXPECT_EQ(fcb, row.fcb) << row.text;
        EXPECT_EQ(parsed.consumed, row.consumed) << row.text;
    }
}

// Shared by all helpers below for the name passed to DOS. It has static storage so that its
// address can be handed over as a far pointer, and each call overwrites the name before it.
char buffer[160];
// Receives what DOS writes for 60h and 47h. Both helpers return a string copy, so one result
// survives the next call.
char answer[128];

// 60h on `name`: what DOS wrote, or "error N".
std::string CanonicalName(const std::string& name) {
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    pc::FarPtr in = pc::AddressOf(buffer), out = pc::AddressOf(answer);
    pc::Registers regs{};
    regs.SetAh(0x60);
    // 60h takes the name in DS:SI and writes its answer to ES:DI, unlike the calls below that take
    // a name in DS:DX.
    regs.ds = in.segment;
    regs.si = in.offset;
    regs.es = out.segment;
    regs.di = out.offset;
    pc::Interrupt(0x21, regs);
    // On an error AX holds the code and the answer buffer may still hold an earlier result, so it
    // is not read.
    if (regs.Carry()) return "error " + std::to_string(regs.ax);
    return answer;
}

// For functions that take a name in DS:DX and need no further register; carry is the only result
// looked at.
bool Call(uint8_t function, const std::string& name) {
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    pc::Registers regs{};
    regs.SetAh(function);
    regs.SetDsDx(pc::AddressOf(buffer));
    pc::Interrupt(0x21, regs);
    return !regs.Carry();
}

std::string CurrentDirectory(uint8_t drive) {
    pc::FarPtr out = pc::AddressOf(answer);
    pc::Registers regs{};
    regs.SetAh(0x47);
    // 47h counts drives from 1 and takes 0 as the current one: 3 is C:, 5 is E:, 17 is Q:.
    regs.SetDl(drive);
    regs.ds = out.segment;
    regs.si = out.offset;
    pc::Interrupt(0x21, regs);
    if (regs.Carry()) return "error " + std::to_string(regs.ax);
    // DOS leaves out the leading backslash, and a root directory comes back as an empty string, so
    // adding it makes both readable.
    return std::string("\\") + answer;
}

// 0Eh counts from A: = 0, so E: is 4 here but 5 for 47h. The answer is not looked at; the test
// asks 19h which drive is current.
void SelectDrive(char letter) {
    pc::Registers regs{};
    regs.SetAh(0x0E);
    regs.SetDl(static_cast<uint8_t>(letter - 'A'));
    pc::Interrupt(0x21, regs);
}

TEST(DosNames, CanonicalNameOnEachKindOfDrive) {
    test::Pc pc;
    pc.disk.Write("DOS/COMMAND.COM", "MZ");
    pc.disc.Write("SUB/TREEINFO.NCD", "t");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        // Nobody has changed a directory in this run, so E:TREEINFO.NCD resolves to the root even
        // though the file lies in SUB: 60h does not ask whether a file exists.
        for (const char* name : {"C:\\DOS\\COMMAND.COM", "c:/dos/../dos/command.com", "NUL", "C:\\DOS\\NUL",
                                 "E:\\SUB\\TREEINFO.NCD", "E:TREEINFO.NCD", "E:\\SUB\\..\\TREEINFO.NCD", "Q:\\X",
                                 "C:\\A.B.C"})
            harness::Note(CanonicalName(name));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"C:\\DOS\\COMMAND.COM", "C:\\DOS\\COMMAND.COM", "C:/NUL",
                                                      "C:/NUL", "\\\\E.\\A.\\SUB\\TREEINFO.NCD",
                                                      "\\\\E.\\A.\\TREEINFO.NCD", "\\\\E.\\A.\\TREEINFO.NCD", "error 3",
                                                      "error 2"}))
        << result.failure;
}

// DOSBox's form on request: the CD drive's names as a local drive's, the
// other drives' unchanged.
TEST(DosNames, CanonicalNameOfTheCdDriveInThePlainForm) {
    const std::pair<const char*, const char*> rows[] = {
        {"E:\\SUB\\TREEINFO.NCD", "E:\\SUB\\TREEINFO.NCD"},
        {"e:/sub/../treeinfo.ncd", "E:\\TREEINFO.NCD"},
        {"E:\\", "E:\\"},
        {"E:\\CON", "E:/CON"},
        {"C:\\DOS\\COMMAND.COM", "C:\\DOS\\COMMAND.COM"},
    };
    for (bool plain : {false, true}) {
        test::Pc pc;
        pc.scenario.plainCdromNames = plain;
        pc.disc.Write("SUB/TREEINFO.NCD", "t");
        sim::RunResult result = test::RunInProgram(pc.scenario, [&] {
            for (const auto& row : rows) harness::Note(CanonicalName(row.first));
        });
        ASSERT_EQ(result.notes.size(), std::size(rows)) << result.failure;
        for (size_t i = 0; i < std::size(rows); ++i) {
            // The network form names the same path behind "\\E.\A.".
            std::string expected = rows[i].second;
            if (!plain && expected.rfind("E:\\", 0) == 0) expected = "\\\\E.\\A." + expected.substr(2);
            EXPECT_EQ(result.notes[i], expected) << rows[i].first << (plain ? " (plain)" : " (network)");
        }
    }
}

// Each drive keeps its own current directory; a name without a leading
// "\" starts there, on the current drive or on the one it names; every file
// call reads names so.
TEST(DosNames, CurrentDriveAndDirectoryOfEachDrive) {
    test::Pc pc;
    pc.disk.Write("DOS/COMMAND.COM", "MZ");
    pc.disc.Write("SUB/TREEINFO.NCD", "t");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        // This changes E:'s directory but not the current drive, which stays C:. The next two
        // calls fail, one on a missing folder and one on a file, and must leave \SUB in place.
        harness::Note(Call(0x3B, "E:\\SUB") ? "chdir" : "no chdir");
        harness::Note(Call(0x3B, "E:\\NONE") ? "chdir" : "no chdir");
        harness::Note(Call(0x3B, "E:\\SUB\\TREEINFO.NCD") ? "chdir" : "no chdir");
        // Without a drive or a leading backslash the name is taken from C:'s root, where the run
        // began.
        harness::Note(Call(0x3B, "DOS") ? "chdir" : "no chdir");
        harness::Note(CurrentDirectory(0) + " " + CurrentDirectory(3) + " " + CurrentDirectory(5) + " " +
                  CurrentDirectory(17));
        uint16_t attributes = 0;
        std::snprintf(buffer, sizeof buffer, "E:TREEINFO.NCD");
        // The file exists only in \SUB, so error 0 proves that the name was looked up in E:'s own
        // directory while C: is the current drive.
        harness::Note(std::to_string(rt::dos::GetAttributes(pc::AddressOf(buffer), attributes)));
        std::snprintf(buffer, sizeof buffer, "COMMAND.COM");
        harness::Note(std::to_string(rt::dos::GetAttributes(pc::AddressOf(buffer), attributes)));
        SelectDrive('E');
        SelectDrive('Q');  // no such drive: E: stays
        pc::Registers current{};
        current.SetAh(0x19);
        pc::Interrupt(0x21, current);
        harness::Note(std::string(1, static_cast<char>('A' + current.al())));
        // From E:\SUB, ".." leads back to the root, so ..\X becomes \X on E:.
        harness::Note(CanonicalName("TREEINFO.NCD") + " " + CanonicalName("..\\X"));
        std::snprintf(buffer, sizeof buffer, "TREEINFO.NCD");
        harness::Note(std::to_string(rt::dos::GetAttributes(pc::AddressOf(buffer), attributes)));
    });
    EXPECT_EQ(result.notes, (std::vector<std::string>{"chdir", "no chdir", "no chdir", "chdir",
                                                      "\\DOS \\DOS \\SUB error 15", "0", "0", "E",
                                                      "\\\\E.\\A.\\SUB\\TREEINFO.NCD \\\\E.\\A.\\X", "0"}))
        << result.failure;
}

// 4Eh/4Fh on `name` in the DTA `dta`: the names found and the error that
// ended the search.
std::string Search(const std::string& name, uint16_t attributes, char (&dta)[128]) {
    // The DTA has to be set before the search, as 4Eh writes both its result and the state that
    // 4Fh continues from into the current one.
    pc::Registers set{};
    set.SetAh(0x1A);
    set.SetDsDx(pc::AddressOf(dta));
    pc::Interrupt(0x21, set);
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    pc::Registers regs{};
    regs.SetAh(0x4E);
    regs.cx = attributes;
    regs.SetDsDx(pc::AddressOf(buffer));
    std::string found;
    // The first pass is find first, each later one find next, until carry ends the search.
    for (pc::Interrupt(0x21, regs); !regs.Carry(); pc::Interrupt(0x21, regs)) {
        // The DTA holds the name at 1Eh, the attributes at 15h and the size from 1Ah. Only the
        // size's low byte is read, enough for test files under 256 bytes.
        found += std::string(&dta[0x1E]) + "/" + std::to_string(static_cast<uint8_t>(dta[0x15])) + "/" +
                 std::to_string(static_cast<uint8_t>(dta[0x1A])) + " ";
        // Cleared registers show that find next needs nothing from the caller but the DTA.
        regs = pc::Registers{};
        regs.SetAh(0x4F);
    }
    return found + "end " + std::to_string(regs.ax);
}

TEST(DosNames, FindFirstAndNext) {
    test::Pc pc;
    pc.disk.Write("NCD/BEISPIEL.NCD", "12345");
    pc.disk.Write("NCD/ALT.NCD", "1");
    pc.disk.Write("NCD/ALT.TXT", "12");
    pc.disk.Write("NCD/ORDNER/X", "");
    // Ten letters before the dot do not fit 8 + 3; the searches below must leave this file out,
    // although *.NCD would match it.
    pc.disk.Write("NCD/LANGERNAME.NCD", "");
    pc.disc.Write("TREEINFO.NCD", "123");
    sim::RunResult result = test::RunInProgram(pc.scenario, [] {
        static char one[128], two[128];
        harness::Note(Search("C:\\NCD\\*.NCD", 0, one));
        harness::Note(Search("c:/ncd/alt.*", 0, one));
        // Attribute 10h lets folders in as well: ORDNER appears with 16 and size 0, in name order
        // with the files.
        harness::Note(Search("C:\\NCD\\*.*", 0x10, one));
        // 33 is 20h + 1, archive and read-only, as files on a CD are reported.
        harness::Note(Search("E:\\TREEINFO.NCD", 0, one));
        // A missing file in an existing folder ends with 18, no more files; the missing folder in
        // the next search gives 3, path not found.
        harness::Note(Search("C:\\NCD\\FEHLT.NCD", 0, one));
        harness::Note(Search("C:\\FEHLT\\*.*", 0, one));
        // A device is found in any existing folder, with attribute 64 (40h) and no size.
        harness::Note(Search("C:\\NCD\\NUL", 0, one));
        // Two searches in two DTAs go on each with its own.
        auto step = [](uint8_t function, const char* name, char (&dta)[128]) {
            // Every step sets its own DTA first, since the other search has made its DTA the
            // current one in between.
            pc::Registers regs{};
            regs.SetAh(0x1A);
            regs.SetDsDx(pc::AddressOf(dta));
            pc::Interrupt(0x21, regs);
            std::snprintf(buffer, sizeof buffer, "%s", name);
            regs = pc::Registers{};
            regs.SetAh(function);
            regs.SetDsDx(pc::AddressOf(buffer));
            pc::Interrupt(0x21, regs);
            return regs.Carry() ? "error " + std::to_string(regs.ax) : std::string(&dta[0x1E]);
        };
        std::string turns = step(0x4E, "C:\\NCD\\*.NCD", one);
        turns += " " + step(0x4E, "C:\\NCD\\ALT.*", two);
        // ALT.* was started last, yet this call must go on with *.NCD and find BEISPIEL.NCD. A
        // simulator that kept one search for the whole machine would return ALT.TXT here.
        turns += " " + step(0x4F, "", one);
        turns += " " + step(0x4F, "", two);
        turns += " " + step(0x4F, "", one);
        harness::Note(turns);
    });
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"ALT.NCD/32/1 BEISPIEL.NCD/32/5 end 18", "ALT.NCD/32/1 ALT.TXT/32/2 end 18",
                                        "ALT.NCD/32/1 ALT.TXT/32/2 BEISPIEL.NCD/32/5 ORDNER/16/0 end 18",
                                        "TREEINFO.NCD/33/3 end 18", "end 18", "end 3", "NUL/64/0 end 18",
                                        "ALT.NCD ALT.NCD BEISPIEL.NCD ALT.TXT error 18"}))
        << result.failure;
}

}  // namespace
