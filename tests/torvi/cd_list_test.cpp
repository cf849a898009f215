// Torvi's CD list TORVI.INI: the reader with its checks and line-numbered
// errors, the bad input it must survive, and the example list it writes
// when the list is missing.
#include "torvi/cd_list.h"

#include <gtest/gtest.h>

#include "harness/cp437.h"
#include "harness/run.h"
#include "sim/machine.h"
#include "support/fault_sweep.h"
#include "support/scenario_builder.h"
#include "support/texts.h"
#include "torvi/torvi.h"

namespace {

using test::Pc;

const char* const ListFile = "NCD/TORVI.INI";

using test::CrLfLines;

// A literal with NUL bytes in it, whole.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

std::string Text(const rt::ShortString& s) { return std::string(s.Data(), s.Length()); }

// Opens the list on C:\NCD\ and notes each entry as "KEY|NCD|NAM", then
// "end" when the list ends cleanly.
sim::RunResult ReadList(Pc& pc) {
    return test::RunInProgram(pc.scenario, [] {
        torvi::ReadReplacementDir();
        torvi::OpenCdList();
        static torvi::CdListEntry entry;
        while (torvi::ReadListEntry(entry))
            harness::Note(Text(entry.KeyFile) + "|" + Text(entry.ReplacementName) + "|" + Text(entry.CdName));
        harness::Note("end after line " + std::to_string(torvi::LineNumber));
    });
}

sim::RunResult ReadList(const std::string& bytes) {
    Pc pc;
    pc.disk.Write(ListFile, bytes);
    return ReadList(pc);
}

const std::string Name70 = std::string(69, 'N') + "!";
const std::string Long300 = std::string(300, 'x');

struct ValidCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> notes;  // the entries, then the end
};

void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.what; }

class CdListValid : public testing::TestWithParam<ValidCase> {};

TEST_P(CdListValid, YieldsItsEntriesAndEndsCleanly) {
    const ValidCase& c = GetParam();
    sim::RunResult result = ReadList(c.bytes);
    ASSERT_EQ(result.failure, "");
    EXPECT_EQ(result.notes, c.notes) << test::Shown(result.standardOutput);
    EXPECT_EQ(result.standardOutput, "") << "a valid list prints nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CdListValid,
    testing::Values(
        ValidCase{"empty file", "", {"end after line 0"}},
        ValidCase{"comments and empty lines only", CrLfLines({";", "; KEY=\\X", "", "   ", "\t;"}), {"end after line 5"}},
        ValidCase{"one entry with comments and empty lines everywhere",
                  CrLfLines({";", "", "KEY=\\A.EXT", "; between", "", "NCD=A", "", "NAM=Eins", ";", ""}),
                  {"\\A.EXT|A|Eins", "end after line 10"}},
        ValidCase{"keys in any case, blanks, tabs and NULs around; values keep their case",
                  CrLfLines({"  key=  \\Dir\\File.Ext \t", Bytes("\tNcd=\tname\0"), Bytes("\0nAm= Meine CD  ")}),
                  {"\\Dir\\File.Ext|name|Meine CD", "end after line 3"}},
        ValidCase{"a semicolon later in a line belongs to the value",
                  CrLfLines({"KEY=\\A;B", "NCD=X", "NAM=CD ; zwei"}),
                  {"\\A;B|X|CD ; zwei", "end after line 3"}},
        ValidCase{"longest names: NCD of 8, NAM of 70 with inner blanks",
                  CrLfLines({"KEY=\\A", "NCD=BEISPIEL", "NAM=" + Name70, "KEY=\\B", "NCD=MY_CD", "NAM=x y"}),
                  {"\\A|BEISPIEL|" + Name70, "\\B|MY_CD|x y", "end after line 6"}},
        ValidCase{"a key of two characters; no check on what DOS would refuse in a key",
                  CrLfLines({"KEY=\\?", "NCD=!", "NAM=?", "KEY=\\a b<>|", "NCD=#", "NAM=\""}),
                  {"\\?|!|?", "\\a b<>||#|\"", "end after line 6"}},
        ValidCase{"names DOS keeps: near a device's name, every other sign it allows",
                  CrLfLines({"KEY=\\...", "NCD=COM5", "NAM=a", "KEY=\\.A", "NCD=NULL", "NAM=b", "KEY=\\..\\A",
                             "NCD=CONX", "NAM=c", "KEY=\\A\\.", "NCD=LPT", "NAM=d", "KEY=\\B", "NCD=!#$%&'()",
                             "NAM=e", "KEY=\\C", "NCD=-@^_`{}~", "NAM=f"}),
                  {"\\...|COM5|a", "\\.A|NULL|b", "\\..\\A|CONX|c", "\\A\\.|LPT|d", "\\B|!#$%&'()|e",
                   "\\C|-@^_`{}~|f", "end after line 18"}},
        ValidCase{"Ctrl-Z in the middle ends the list",
                  CrLfLines({"KEY=\\A", "NCD=A", "NAM=Eins"}) + "\x1A" + CrLfLines({"KEY=kaputt", "NCD=..."}),
                  {"\\A|A|Eins", "end after line 3"}},
        ValidCase{"the text in front of a Ctrl-Z is a line",
                  CrLfLines({"KEY=\\A", "NCD=A"}) + "NAM=Eins\x1A" + "KEY=kaputt",
                  {"\\A|A|Eins", "end after line 3"}},
        ValidCase{"CR alone, CR LF and a lone LF each end a line",
                  "KEY=\\A\rNCD=A\r\nNAM=Eins\nKEY=\\B\nNCD=B\r\nNAM=Zwei\r",
                  {"\\A|A|Eins", "\\B|B|Zwei", "end after line 6"}},
        ValidCase{"a list saved on another system (LF line ends) reads as with CR LF",
                  "; Kommentar\nKEY=\\A\nNCD=A\n\nNAM=Eins\n",
                  {"\\A|A|Eins", "end after line 5"}},
        ValidCase{"a comment of 300 characters is cut and the rest skipped, not read as a line",
                  ";" + Long300 + "KEY=\\Z\r\n" + CrLfLines({"KEY=\\A", "NCD=A", "NAM=Eins"}),
                  {"\\A|A|Eins", "end after line 4"}},
        ValidCase{"a key line of 300 characters is taken by its first 255",
                  CrLfLines({"KEY=\\" + Long300, "NCD=A", "NAM=Eins"}),
                  {"\\" + std::string(250, 'x') + "|A|Eins", "end after line 3"}},
        ValidCase{
            "any byte value in the values",
            CrLfLines({"KEY=\\\x01\x02\x7F\x80\x81\xE1\xFE\xFF", "NCD=\x84\x94\x81\xE1", Bytes("NAM=A\0B\x1B\xB0\xDB")}),
            {Bytes("\\\x01\x02\x7F\x80\x81\xE1\xFE\xFF|\x84\x94\x81\xE1|A\0B\x1B\xB0\xDB"), "end after line 3"}},
        ValidCase{"zero bytes are blanks at either end of a value, and a CD name keeps one inside",
                  CrLfLines({Bytes("KEY=\0\\KEY.TXT\0"), Bytes("NCD=\0AB\0\0"), Bytes("NAM=\0Eine \0CD\0")}),
                  {Bytes("\\KEY.TXT|AB|Eine \0CD"), "end after line 3"}}));

// Volume keys: the identifier in quotes, then the creation time or nothing;
// the reader hands them on upper case, the identifier trimmed, one blank
// before the time, to be compared with the disc's. Key files and volume keys
// mix in one list.
INSTANTIATE_TEST_SUITE_P(
    VolumeKeys, CdListValid,
    testing::Values(
        ValidCase{"identifier and time, blanks around",
                  CrLfLines({"KEY=  \"Spiele_1\"   1995-10-12-14-30-00-00 ", "NCD=SPIELE", "NAM=Spiele"}),
                  {"\"SPIELE_1\" 1995-10-12-14-30-00-00|SPIELE|Spiele", "end after line 3"}},
        ValidCase{"the identifier alone, trimmed inside its quotes; quotes within it",
                  CrLfLines({"KEY=\" Mein \"Disc\" \"", "NCD=A", "NAM=a", "KEY=\\A", "NCD=B", "NAM=b"}),
                  {"\"MEIN \"DISC\"\"|A|a", "\\A|B|b", "end after line 6"}},
        ValidCase{"an empty identifier, and one of 32 characters",
                  CrLfLines({"KEY=\"\" 2000-01-01-00-00-00-00", "NCD=A", "NAM=a", "KEY=\"" + std::string(32, 'v') + "\"",
                             "NCD=B", "NAM=b"}),
                  {"\"\" 2000-01-01-00-00-00-00|A|a", "\"" + std::string(32, 'V') + "\"|B|b", "end after line 6"}}));

struct ErrorCase {
    std::string what;
    std::string bytes;
    std::vector<std::string> entriesBefore;
    const char* message;  // UTF-8
    int line;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.what; }

class CdListError : public testing::TestWithParam<ErrorCase> {};

// Each error shows its message and the number of the offending line, and
// ends the run with exit code 2; entries in front of it were delivered.
TEST_P(CdListError, ReportsTheMessageWithTheLineNumber) {
    const ErrorCase& c = GetParam();
    sim::RunResult result = ReadList(c.bytes);
    ASSERT_EQ(result.failure, "");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.notes, c.entriesBefore);
    EXPECT_SCREEN(result,
                  (std::vector<std::string>{std::string("Fehler: ") + c.message + " !",
                                            "        (C:\\NCD\\TORVI.INI, Zeile " + std::to_string(c.line) + ")", ""}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CdListError,
    testing::Values(
        ErrorCase{"the list ends after a KEY= line", CrLfLines({"KEY=\\A"}), {}, "Unerwartetes Dateiende", 1},
        ErrorCase{"the list ends after an NCD= line and two comments",
                  CrLfLines({"KEY=\\A", "NCD=A", ";", ""}),
                  {},
                  "Unerwartetes Dateiende",
                  4},
        ErrorCase{"a Ctrl-Z after the KEY= line",
                  CrLfLines({"KEY=\\A"}) + "\x1A" + CrLfLines({"NCD=A", "NAM=Eins"}),
                  {},
                  "Unerwartetes Dateiende",
                  1},
        ErrorCase{"LF line ends: each line counts once",
                  "KEY=\\A\nNCD=A\nNAM=Eins\n;\nKEY=\\B\nNCD=B.X\n",
                  {"\\A|A|Eins"},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  6},
        ErrorCase{"KEY= with nothing after it", CrLfLines({"KEY=   "}), {}, "Eindeutiger Dateiname erwartet", 1},
        ErrorCase{"KEY= with only a backslash", CrLfLines({"KEY=\\"}), {}, "Eindeutiger Dateiname erwartet", 1},
        ErrorCase{"KEY= of one character without backslash", CrLfLines({"KEY=A"}), {}, "Eindeutiger Dateiname erwartet", 1},
        ErrorCase{"a key with a drive", CrLfLines({"KEY=E:\\A"}), {}, "Laufwerkbezeichner ist hier nicht erlaubt", 1},
        ErrorCase{"a key of a drive alone (drive tested before the backslash)",
                  CrLfLines({"KEY=E:"}),
                  {},
                  "Laufwerkbezeichner ist hier nicht erlaubt",
                  1},
        ErrorCase{"a key without its backslash", CrLfLines({"KEY=DIR\\A"}), {}, "Absoluter Dateiname erwartet", 1},
        ErrorCase{"NCD= with nothing after it", CrLfLines({"KEY=\\A", "NCD="}), {}, "Dateiname erwartet", 2},
        ErrorCase{"an NCD value of 9 characters", CrLfLines({"KEY=\\A", "NCD=NEUNZEHNT"}), {}, "Dateiname ist zu lang", 2},
        ErrorCase{"eleven characters with a full stop: the length is tested first",
                  CrLfLines({"KEY=\\A", "NCD=BEISPIEL.NC"}),
                  {},
                  "Dateiname ist zu lang",
                  2},
        ErrorCase{"three characters with a full stop",
                  CrLfLines({"KEY=\\A", "NCD=A.B"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        ErrorCase{"a backslash in the NCD value",
                  CrLfLines({"KEY=\\A", "NCD=A\\B"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        ErrorCase{"a slash in the NCD value",
                  CrLfLines({"KEY=\\A", "NCD=/B"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        ErrorCase{"a colon in the NCD value",
                  CrLfLines({"KEY=\\A", "NCD=C:"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        // A zero byte ends a name for DOS: inside a key or a replacement
        // name it is refused, and the length is tested before it.
        ErrorCase{"a zero byte inside the key",
                  CrLfLines({Bytes("KEY=\\KEY.TXT\0\\X")}),
                  {},
                  "Eindeutiger Dateiname erwartet",
                  1},
        ErrorCase{"a zero byte inside the NCD value",
                  CrLfLines({"KEY=\\A", Bytes("NCD=B\x01\0\0RIEL")}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2},
        ErrorCase{"an NCD value of 11 characters with a zero byte in it: too long, not cut",
                  CrLfLines({"KEY=\\A", Bytes("NCD=AB\0CDEFGHIJ")}),
                  {},
                  "Dateiname ist zu lang",
                  2},
        ErrorCase{"a NAM value of 71 characters with a zero byte in it: too long, not cut",
                  CrLfLines({"KEY=\\A", "NCD=A", "NAM=A" + std::string(1, '\0') + std::string(69, 'x')}),
                  {},
                  "CD-Bezeichnung zu lang",
                  3},
        ErrorCase{
            "NAM= with nothing after it", CrLfLines({"KEY=\\A", "NCD=A", "NAM= \t"}), {}, "CD-Bezeichnung erwartet", 3},
        ErrorCase{"a NAM value of 71 characters",
                  CrLfLines({"KEY=\\A", "NCD=A", "NAM=" + Name70 + "!"}),
                  {},
                  "CD-Bezeichnung zu lang",
                  3},
        ErrorCase{"a NAM line of 300 characters: the cut value is still too long",
                  CrLfLines({"KEY=\\A", "NCD=A", "NAM=" + Long300}),
                  {},
                  "CD-Bezeichnung zu lang",
                  3},
        ErrorCase{"NCD= where KEY= is due", CrLfLines({"NCD=A"}), {}, "\"KEY= ...\" erwartet", 1},
        ErrorCase{"NAM= where NCD= is due", CrLfLines({"KEY=\\A", ";", "NAM=Eins"}), {}, "\"NCD= ...\" erwartet", 3},
        ErrorCase{"KEY= where NAM= is due", CrLfLines({"KEY=\\A", "NCD=A", "KEY=\\B"}), {}, "\"NAM= ...\" erwartet", 3},
        ErrorCase{"a blank before the equals sign", CrLfLines({"KEY =\\A"}), {}, "\"KEY= ...\" erwartet", 1},
        ErrorCase{"a line of text", CrLfLines({"Hallo"}), {}, "\"KEY= ...\" erwartet", 1},
        ErrorCase{"a NUL byte alone counts as a blank, a line of NULs is empty",
                  CrLfLines({Bytes("\0\0\0"), Bytes("KEY\0=\\A")}),
                  {},
                  "\"KEY= ...\" erwartet",
                  2},
        ErrorCase{"an error in the second entry, after the first was delivered",
                  CrLfLines({"KEY=\\A", "NCD=A", "NAM=Eins", "", "KEY=\\B", "NCD=B.NCD", "NAM=Zwei"}),
                  {"\\A|A|Eins"},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  6}));

// Names that DOS cannot keep: its devices (in any case, whatever the
// extension) and the characters it refuses in a name; keys that name the
// root, which every disc has.
std::vector<ErrorCase> NamesDosCannotKeep() {
    std::vector<ErrorCase> cases;
    for (const char* device : {"NUL", "nul", "CON", "Aux", "PRN", "CLOCK$", "COM1", "com4", "LPT1", "lpt3"})
        cases.push_back({std::string("the device ") + device, CrLfLines({"KEY=\\A", std::string("NCD=") + device}), {},
                         "Gerätename ist hier nicht erlaubt", 2});
    for (const std::string name : {"A*", "?", "A B", "A\tB", "A\x01", "\x1F" "B", "\x1B", "A|", "<A", "A>", "A+B",
                                   "A=B", "A;", "A,B", "\"A\"", "[A]"})
        cases.push_back({"the name " + test::Shown(name), CrLfLines({"KEY=\\A", "NCD=" + name}), {},
                         "Leer- und Sonderzeichen sind hier nicht erlaubt", 2});
    for (const std::string key : {"\\.", "\\..", "\\.\\", "\\\\", "\\./..", "\\..\\.\\"})
        cases.push_back({"the root as " + key, CrLfLines({";", "KEY=" + key}), {}, "Eindeutiger Dateiname erwartet", 2});
    // The checks in their order: the length, then a path, then the
    // characters, then the device.
    cases.push_back({"too long and a blank", CrLfLines({"KEY=\\A", "NCD=NUL NUL N"}), {}, "Dateiname ist zu lang", 2});
    cases.push_back({"a full stop and a blank", CrLfLines({"KEY=\\A", "NCD=NUL .X"}), {},
                     "Laufwerk, Pfad und Extension sind hier nicht erlaubt", 2});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(NamesDosCannotKeep, CdListError, testing::ValuesIn(NamesDosCannotKeep()));

INSTANTIATE_TEST_SUITE_P(
    VolumeKeys, CdListError,
    testing::Values(
        ErrorCase{"a lone quote", CrLfLines({"KEY=\""}), {}, "Datenträgerbezeichnung in Anführungszeichen erwartet", 1},
        ErrorCase{"no closing quote after an entry",
                  CrLfLines({"KEY=\\A", "NCD=A", "NAM=a", ";", "KEY=\"SPIELE 1995-10-12-14-30-00-00"}),
                  {"\\A|A|a"},
                  "Datenträgerbezeichnung in Anführungszeichen erwartet",
                  5},
        ErrorCase{"an identifier of 33 characters",
                  CrLfLines({"KEY=\"" + std::string(33, 'v') + "\""}),
                  {},
                  "Datenträgerbezeichnung ist zu lang",
                  1},
        ErrorCase{"a time without its dashes",
                  CrLfLines({"KEY=\"A\" 1995101214300000"}),
                  {},
                  "Zeit in der Form 1995-10-12-14-30-00-00 erwartet",
                  1},
        ErrorCase{"a time without its hundredths",
                  CrLfLines({"KEY=\"A\" 1995-10-12-14-30-00"}),
                  {},
                  "Zeit in der Form 1995-10-12-14-30-00-00 erwartet",
                  1},
        ErrorCase{"a letter among the digits",
                  CrLfLines({"KEY=\"A\" 1995-1O-12-14-30-00-00"}),
                  {},
                  "Zeit in der Form 1995-10-12-14-30-00-00 erwartet",
                  1},
        ErrorCase{"a dash where a digit belongs",
                  CrLfLines({"KEY=\"A\" 1995-10-12-14-30-0--00"}),
                  {},
                  "Zeit in der Form 1995-10-12-14-30-00-00 erwartet",
                  1},
        ErrorCase{"a sound volume key, then a faulty NCD line",
                  CrLfLines({"KEY=\"A\"", "NCD=A.B"}),
                  {},
                  "Laufwerk, Pfad und Extension sind hier nicht erlaubt",
                  2}));

// A list error closes the list before it says anything, and leaves the
// redirection alone.
TEST(CdListError, ClosesTheListFirstAndLeavesTheTarget) {
    Pc pc;
    pc.disk.Write(ListFile, CrLfLines({"KEY=\\A", "NCD=A.B"}));
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD");
    int listHandle = -1;
    for (const sim::LogEntry& open : harness::Calls(result, 0x21, 0x3D))
        if (!open.out.Carry() && listHandle < 0) listHandle = open.out.ax;  // the list is opened first
    ASSERT_GE(listHandle, 5);
    // After the list was opened, the first write to the screen comes after
    // its close: the console ends each write statement by setting the
    // cursor at the CRT controller.
    size_t openedAt = 0, closedAt = 0, firstWriteAt = 0;
    for (size_t i = 0; i < result.log.size(); ++i) {
        const sim::LogEntry& e = result.log[i];
        if (e.kind == sim::LogEntry::Kind::PortWrite && e.port == 0x3D4 && openedAt != 0 && firstWriteAt == 0)
            firstWriteAt = i;
        if (e.kind != sim::LogEntry::Kind::Interrupt || e.number != 0x21) continue;
        if (e.in.ah() == 0x3D && openedAt == 0) openedAt = i;
        if (e.in.ah() == 0x3E && e.in.bx == listHandle && closedAt == 0) closedAt = i;
    }
    EXPECT_NE(closedAt, 0u) << "the list is closed";
    EXPECT_GT(firstWriteAt, closedAt) << "the report follows the close";
    EXPECT_EQ(harness::Calls(result, 0x21, 0x43).size(), 1u) << "only the list's own probe: no key probe";
}

// The worked example: C:\NCD\ and a full stop in the NCD value on line 7.
TEST(CdListError, WorkedExampleShowsExactlyTheseLines) {
    Pc pc;
    pc.disk.Write(ListFile, CrLfLines({"; Meine CDs", ";", "KEY=\\X\\Y.Z", "NCD=EINS", "NAM=Erste CD", "KEY=\\Q",
                                  "NCD=ZWEI.NCD", "NAM=Zweite CD"}));
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(result, (std::vector<std::string>{
                              "",
                              "Torvi  Version 2.02  (c) 2026 Torvi-Team, Freeware",
                              "═════",
                              "",
                              "Fehler: Laufwerk, Pfad und Extension sind hier nicht erlaubt !",
                              "        (C:\\NCD\\TORVI.INI, Zeile 7)",
                              "",
                          }));
    EXPECT_EQ(result.exitCode, 2);
}

// Reading through the 63000-byte buffer: one DOS read while the list fits
// (a read that comes short has found the end), refills for a longer one,
// lines that straddle two fillings intact.
TEST(CdListBuffer, ListsUpToAndBeyondTheBuffer) {
    struct Case {
        int entries;
        size_t reads;                                       // of the list
    } cases[] = {{2, 1}, {1300, 1}, {1500, 2}, {3000, 3}};  // 84, 62970, 73170, 149670 bytes
    for (const Case& c : cases) {
        std::string bytes;
        for (int i = 0; i < c.entries; ++i)
            bytes += CrLfLines({"KEY=\\DIR\\F" + std::to_string(i) + ".EXT", "NCD=N" + std::to_string(i),
                           "NAM=CD Nummer " + std::to_string(i)});
        sim::RunResult result = ReadList(bytes);
        ASSERT_EQ(result.notes.size(), size_t(c.entries) + 1) << result.failure;
        for (int i = 0; i < c.entries; ++i) {
            std::string n = std::to_string(i);
            ASSERT_EQ(result.notes[i], "\\DIR\\F" + n + ".EXT|N" + n + "|CD Nummer " + n) << "entry " << i;
        }
        EXPECT_EQ(result.notes.back(), "end after line " + std::to_string(3 * c.entries));
        size_t reads = 0, bytesRead = 0;
        for (const sim::LogEntry& read : harness::Calls(result, 0x21, 0x3F)) {
            if (read.in.bx < 5) continue;
            ++reads;
            EXPECT_EQ(read.in.cx, 63000);
            bytesRead += read.out.ax;
        }
        EXPECT_EQ(reads, c.reads) << bytes.size() << " bytes";
        EXPECT_EQ(bytesRead, bytes.size());
    }
}

// A list that exists but cannot be opened or read is not taken for an
// empty one: a list error with the file's name, the line reached, and the
// target as it was. A read that fails inside a line does not hand on the
// part it read.
TEST(CdListUnreadable, IsAListErrorNotAnEmptyList) {
    const std::string list = CrLfLines({"KEY=\\A", "NCD=A", "NAM=Eins"});
    // (A persistent DOS fault fails the report's own writes as well.)
    auto expectUnreadable = [](const sim::RunResult& result, int line, const std::string& what, bool shown = true) {
        ASSERT_EQ(result.failure, "") << what;
        EXPECT_TRUE(result.exited) << what;
        EXPECT_EQ(result.exitCode, 2) << what;
        EXPECT_EQ(result.notes, std::vector<std::string>{}) << what << ": no entry, no end";
        if (shown) {
            EXPECT_SCREEN(result, (std::vector<std::string>{"Fehler: Datei nicht lesbar !",
                                                            "        (C:\\NCD\\TORVI.INI, Zeile " +
                                                                std::to_string(line) + ")",
                                                            ""}))
                << what;
        }
    };
    {
        Pc pc;  // TORVI.INI is a folder: its attributes are there, the open fails
        std::filesystem::create_directories(pc.disk.Path() / "NCD" / "TORVI.INI");
        expectUnreadable(ReadList(pc), 0, "a folder");
    }
    for (uint8_t function : {uint8_t(0x3D), uint8_t(0x3F)}) {
        for (bool persistent : {false, true}) {
            // The number of the failable call to fail: the list's open or
            // its first read, counted in a clean run.
            Pc clean;
            clean.disk.Write(ListFile, list);
            sim::RunResult first = ReadList(clean);
            ASSERT_EQ(first.notes.size(), 2u);
            unsigned nth = test::FailableDosCall(first, [&](const sim::LogEntry& call) {
                return call.in.ah() == function && (function == 0x3D || call.in.bx >= 5);
            });
            ASSERT_NE(nth, 0u);
            Pc pc;
            pc.disk.Write(ListFile, list);
            pc.scenario.faults = sim::FaultPlan{sim::FaultSource::Dos, nth, persistent, 0x1F};
            sim::RunResult result = ReadList(pc);
            EXPECT_TRUE(result.faultFired);
            std::ostringstream what;
            what << "function " << std::hex << int(function) << (persistent ? ", persistent" : "");
            expectUnreadable(result, 0, what.str(), !persistent);
        }
    }
    {
        // A list longer than the buffer whose second read fails: the entry
        // whose line the refill would have finished is not handed on cut.
        std::string longList;
        size_t wholeInBuffer = 0;  // the entries that end within the first filling
        for (int i = 0; i < 3000; ++i) {  // about 84000 bytes
            longList += CrLfLines({"KEY=\\K" + std::to_string(i), "NCD=N", "NAM=CD"});
            if (longList.size() <= torvi::ListBufferSize) wholeInBuffer = size_t(i) + 1;
        }
        Pc clean;
        clean.disk.Write(ListFile, longList);
        sim::RunResult first = ReadList(clean);
        ASSERT_EQ(first.notes.size(), 3001u);
        ASSERT_GT(longList.size(), torvi::ListBufferSize);
        unsigned nth = test::FailableDosCall(first, [](const sim::LogEntry& call) {
            return call.in.ah() == 0x3F && call.in.bx >= 5;
        }, 1);
        ASSERT_NE(nth, 0u);
        Pc pc;
        pc.disk.Write(ListFile, longList);
        pc.scenario.faults = sim::FaultPlan{sim::FaultSource::Dos, nth, false, 0x1F};
        sim::RunResult result = ReadList(pc);
        EXPECT_TRUE(result.faultFired);
        ASSERT_EQ(result.failure, "");
        ASSERT_GT(wholeInBuffer, 0u);
        ASSERT_EQ(result.notes.size(), wholeInBuffer);
        EXPECT_EQ(result.notes.back(), "\\K" + std::to_string(wholeInBuffer - 1) + "|N|CD");
        std::vector<std::string> screen = test::ScreenLines(result);
        ASSERT_FALSE(screen.empty());
        EXPECT_EQ(screen[0], "Fehler: Datei nicht lesbar !");
    }
}

// On Torvi's whole run: the report, and the redirection as it was.
TEST(CdListUnreadable, LeavesTheRedirectionAlone) {
    Pc pc;
    std::filesystem::create_directories(pc.disk.Path() / "NCD" / "TORVI.INI");
    pc.disc.Write("TREEINFO.NCD", "tree");
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(result, test::Lines(test::TorviBanner, {"Fehler: Datei nicht lesbar !",
                                                    "        (C:\\NCD\\TORVI.INI, Zeile 0)", ""}));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD");
    EXPECT_EQ(harness::Calls(result, 0x21, 0x43).size(), 1u) << "no CD is probed";
}

// The example list, as the user reads it: 26 lines, each ended by CR LF.
const std::vector<std::string> ExampleLines = test::TextLines("example_list.txt");

const std::vector<std::string>& Banner = test::TorviBanner;
using test::Lines;

TEST(CdListExample, AMissingListIsWrittenInOneGoAndTheRunEnds) {
    Pc pc;
    pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
    pc.disc.Write("VERZEICH/DATEI.EXT", "x");
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(result, Lines(Banner, {"Datei C:\\NCD\\TORVI.INI nicht gefunden !", "Lege Beispieldatei an ..."}));
    EXPECT_EQ(result.exitCode, 1) << "nothing set yet";
    EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD") << "the redirection stays as it was";
    std::string expected = harness::Utf8ToCp437(CrLfLines(ExampleLines));
    ASSERT_EQ(expected.size(), 1027u);
    EXPECT_EQ(pc.disk.Read(ListFile), expected) << test::Shown(pc.disk.Read(ListFile));
    std::vector<sim::LogEntry> writes;
    for (const sim::LogEntry& write : harness::Calls(result, 0x21, 0x40))
        if (write.in.bx >= 5) writes.push_back(write);
    ASSERT_EQ(writes.size(), 1u) << "one write, at the close";
    EXPECT_EQ(writes[0].in.cx, 1027);
    EXPECT_EQ(harness::Calls(result, 0x21, 0x43).size(), 1u) << "no CD is probed in this run";

    // The next run reads the example back: two entries, the second on the CD.
    sim::RunResult next = harness::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(next, Lines(Banner, {"CD-ROM \"Beispiel CD-ROM\" eingestellt.", "",
                                       "E:\\TREEINFO.NCD wird durch C:\\NCD\\BEISPIEL.NCD ersetzt.", ""}));
    EXPECT_EQ(next.target, "C:\\NCD\\BEISPIEL.NCD");
}

TEST(CdListExample, ReadBackYieldsItsTwoEntries) {
    sim::RunResult result = ReadList(harness::Utf8ToCp437(CrLfLines(ExampleLines)));
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"\\SOME_DIR\\SOME_SUB\\ID_FILE.EXT|EXAMPLE|Example CD-ROM",
                                        "\\VERZEICH\\DATEI.EXT|BEISPIEL|Beispiel CD-ROM", "end after line 26"}));
}

// An example that cannot be created or written whole (no such folder, a
// drive that takes no files, no such drive, a full disk) ends the run with
// a message after the two lines; nothing of it stays on the disk, and the
// redirection is as it was.
TEST(CdListExample, AnExampleThatCannotBeWrittenIsReportedAndLeavesNoFile) {
    struct Case {
        const char* ncd;
        std::optional<uint32_t> free;  // bytes free on C:
        const char* what;
    } cases[] = {
        {"NCD=C:\\NOPE", std::nullopt, "no such folder"},
        {"NCD=E:\\", std::nullopt, "a CD"},
        {"NCD=Q:\\", std::nullopt, "no such drive"},
        {"NCD=C:\\NCD", 0, "a full disk"},
        {"NCD=C:\\NCD", 512, "room for half of it"},
        {"NCD=C:\\NCD", 1026, "room for all but one byte"},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.Environment({c.ncd});
        pc.scenario.redirector = sim::RedirectorSetup::Watching('E', "C:\\NCD\\ALT.NCD");
        std::filesystem::create_directories(pc.disk.Path() / "NCD");
        if (c.free) pc.scenario.freeBytes['C'] = *c.free;
        sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
        std::string dir = std::string(c.ncd + 4) + (std::string(c.ncd).back() == '\\' ? "" : "\\");
        EXPECT_SCREEN(result, Lines(Banner, {"Datei " + dir + "TORVI.INI nicht gefunden !", "Lege Beispieldatei an ...",
                                             "Fehler: Kann Beispieldatei nicht anlegen !", ""}))
            << c.what;
        EXPECT_EQ(result.exitCode, 2) << c.what << ": a fault of the CD list";
        EXPECT_TRUE(result.exited) << c.what << ": " << result.failure;
        EXPECT_EQ(result.target, "C:\\NCD\\ALT.NCD") << c.what;
        EXPECT_FALSE(pc.disk.Exists(ListFile)) << c.what;
        EXPECT_FALSE(pc.disc.Exists("TORVI.INI")) << c.what;
        EXPECT_EQ(result.filesOpenAtEnd, 0) << c.what;
        if (c.free && *c.free > 0) {
            // The disk took what fits, and DOS said so without an error.
            std::vector<sim::LogEntry> writes;
            for (const sim::LogEntry& write : harness::Calls(result, 0x21, 0x40))
                if (write.in.bx >= 5) writes.push_back(write);
            ASSERT_EQ(writes.size(), 1u) << c.what;
            EXPECT_FALSE(writes[0].out.Carry()) << c.what;
            EXPECT_EQ(writes[0].out.ax, *c.free) << c.what;
            EXPECT_EQ(harness::Calls(result, 0x21, 0x41).size(), 1u) << c.what << ": the cut file deleted";
        }
    }
}

// With the room for it the example is written on a nearly full disk, and
// a run after a full disk writes it again once there is room.
TEST(CdListExample, ItIsWrittenOnceThereIsRoom) {
    Pc pc;
    pc.scenario.freeBytes['C'] = 1026;
    sim::RunResult full = harness::Run(pc.scenario, TorviProgram);
    ASSERT_TRUE(test::ScreenLines(full).size() > 6 &&
                test::ScreenLines(full)[6] == "Fehler: Kann Beispieldatei nicht anlegen !")
        << test::Shown(full.standardOutput);
    pc.scenario.freeBytes['C'] = 1027;
    sim::RunResult next = harness::Run(pc.scenario, TorviProgram);
    EXPECT_SCREEN(next, Lines(Banner, {"Datei C:\\NCD\\TORVI.INI nicht gefunden !", "Lege Beispieldatei an ..."}));
    EXPECT_EQ(pc.disk.Read(ListFile), harness::Utf8ToCp437(CrLfLines(ExampleLines)));
}

// Whichever DOS call of the example's run fails, once or from then on, a
// run that reports nothing leaves the whole example, and a cut example
// stays only when the delete that would remove it failed too.
TEST(CdListExample, NoFailingCallLeavesACutExampleUnreported) {
    const std::string example = harness::Utf8ToCp437(CrLfLines(ExampleLines));
    for (bool persistent : {false, true}) {
        Pc* current = nullptr;
        test::FaultSweep sweep;
        sweep.label = "the example list";
        sweep.setUp = [&](Pc& pc) { current = &pc; };
        sweep.program = TorviProgram;
        sweep.persistent = persistent;
        sweep.exitCodes = {};
        sweep.codeAsShown = true;
        sweep.check = [&](const sim::RunResult& result, unsigned n) {
            std::string where = "DOS call " + std::to_string(n) + (persistent ? " on" : "") + " failing";
            bool reported = false;
            for (const std::string& line : test::ScreenLines(result))
                reported |= line == "Fehler: Kann Beispieldatei nicht anlegen !";
            bool deleteFailed = false;
            for (const sim::LogEntry& call : harness::Calls(result, 0x21, 0x41)) deleteFailed |= call.out.Carry();
            if (!current->disk.Exists(ListFile)) return;
            std::string left = current->disk.Read(ListFile);
            if (left != example) {
                EXPECT_TRUE(reported) << where << ": a cut example, unreported";
                EXPECT_TRUE(deleteFailed) << where << ": a cut example not deleted";
            }
        };
        EXPECT_GT(test::RunFaultSweep(sweep), 3u);
    }
}

// A list that the probe missed (its attributes could not be read for a
// moment) is not overwritten, nor removed: the user's list stays.
TEST(CdListExample, AListThatIsThereAfterAllStays) {
    Pc clean;
    sim::RunResult first = harness::Run(clean.scenario, TorviProgram);
    unsigned probe = test::FailableDosCall(first, [](const sim::LogEntry& call) { return call.in.ah() == 0x43; });
    ASSERT_NE(probe, 0u);
    Pc pc;
    const std::string mine = CrLfLines({"KEY=\\MEIN", "NCD=MEIN", "NAM=Meine CD"});
    pc.disk.Write(ListFile, mine);
    pc.scenario.faults = sim::FaultPlan{sim::FaultSource::Dos, probe, false, 0x1F};
    sim::RunResult result = harness::Run(pc.scenario, TorviProgram);
    EXPECT_TRUE(result.faultFired);
    EXPECT_SCREEN(result, Lines(Banner, {"Datei C:\\NCD\\TORVI.INI nicht gefunden !", "Lege Beispieldatei an ...",
                                         "Fehler: Kann Beispieldatei nicht anlegen !", ""}));
    EXPECT_EQ(pc.disk.Read(ListFile), mine);
    EXPECT_TRUE(harness::Calls(result, 0x21, 0x41).empty()) << "nothing deleted";
    EXPECT_EQ(result.exitCode, 2);
}

// The longest replacement directory gives a list path of 61 characters,
// which the file record holds.
TEST(CdListPath, TheLongestReplacementDirectoryStillReachesTheList) {
    // C:\ + 48 + \ = 52 characters, in folders with DOS names.
    const std::string dir = "LLLLLLLL\\LLLLLLLL\\LLLLLLLL\\LLLLLLLL\\LLLLLLLL\\LLL";
    Pc pc;
    pc.Environment({"NCD=C:\\" + dir});
    pc.disk.Write("LLLLLLLL/LLLLLLLL/LLLLLLLL/LLLLLLLL/LLLLLLLL/LLL/TORVI.INI", CrLfLines({"KEY=\\A", "NCD=A", "NAM=Eins"}));
    sim::RunResult result = ReadList(pc);
    EXPECT_EQ(result.notes, (std::vector<std::string>{"\\A|A|Eins", "end after line 3"}));
}

}  // namespace
