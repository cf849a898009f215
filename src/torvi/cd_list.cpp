#include "torvi/cd_list.h"

#include "pc/machine.h"
#include "rt/cp437.h"
#include "rt/dos.h"
#include "rt/program.h"
#include "tools/probes.h"
#include "tools/tools.h"
#include "torvi/cd_add.h"
#include "torvi/disc_volume.h"
#include "torvi/example_list.h"
#include "torvi/torvi.h"

namespace torvi {

rt::TextFile CdListFile;
int32_t LineNumber = 0;

namespace {

using rt::operator""_cp437;
using rt::LineEnd;
using rt::Output;
using rt::Write;

pc::FarPtr ListBuffer = pc::NullPtr;

constexpr uint8_t KeyLength = 4;
constexpr const char* KeyKey = "KEY=";
constexpr const char* NcdKey = "NCD=";
constexpr const char* NamKey = "NAM=";
static_assert(NcdKey[0] != KeyKey[0] && NamKey[0] != KeyKey[0], "the first key is told by its first letter");

constexpr const char* NoMemoryForList = "Zu wenig Speicher für die CD-Liste"_said;
constexpr const char* ListUnreadable = "Datei nicht lesbar"_said;
constexpr const char* UnexpectedEnd = "Unerwartetes Dateiende"_said;
constexpr const char* KeyTooShort = "Eindeutiger Dateiname erwartet"_said;
constexpr const char* KeyWithDrive = "Laufwerkbezeichner ist hier nicht erlaubt"_said;
constexpr const char* KeyNotAbsolute = "Absoluter Dateiname erwartet"_said;
constexpr const char* NameMissing = "Dateiname erwartet"_said;
constexpr const char* NameTooLong = "Dateiname ist zu lang"_said;
constexpr const char* NameWithPath = "Laufwerk, Pfad und Extension sind hier nicht erlaubt"_said;
constexpr const char* NameWithRefusedCharacter = "Leer- und Sonderzeichen sind hier nicht erlaubt"_said;
constexpr const char* NameOfDevice = "Gerätename ist hier nicht erlaubt"_said;
constexpr const char* CdNameMissing = "CD-Bezeichnung erwartet"_said;
constexpr const char* CdNameTooLong = "CD-Bezeichnung zu lang"_said;
constexpr const char* ListNotWritten = "Kann CD-Liste nicht schreiben"_said;
constexpr const char* ListTooLong = "CD-Liste würde länger als 63000 Bytes"_said;

ShortString ListPath() {
    ShortString path = ReplacementDir;
    path.Append(CdListName);
    return path;
}

// A run that ends on Ctrl-Break leaves through the exit chain, not through
// EndProgram: the list is closed there too.
rt::ExitRoutine SavedExitProcedure = nullptr;

void CloseListOnExit() {
    rt::ExitProcedure = SavedExitProcedure;
    probes::CloseIfOpen(CdListFile);
}

// A zero byte ends a name for DOS: behind it a key would probe another
// path, and in the redirector's block a replacement name would cut the
// target short of its ".NCD". Trimming took those at either end.
bool ContainsPathCharacter(const ShortString& name) {
    for (uint8_t i = 0; i < name.Length(); ++i) {
        char c = name[i];
        if (c == '.' || c == '\\' || c == '/' || c == ':' || c == '\0') return true;
    }
    return false;
}

bool Holds(const char* set, char c) {
    for (; *set != '\0'; ++set)
        if (*set == c) return true;
    return false;
}

// Characters that DOS refuses in a file name: the replacement file could
// not be made or found under it.
constexpr char RefusedCharacters[] = " *?|<>+=;,\"[]";

bool ContainsRefusedCharacter(const ShortString& name) {
    for (uint8_t i = 0; i < name.Length(); ++i)
        if (static_cast<uint8_t>(name[i]) < ' ' || Holds(RefusedCharacters, name[i])) return true;
    return false;
}

// A key made of nothing but separators, "." and ".." names the root, which
// every disc has: it would match each one and hide every later entry.
bool NamesRoot(const ShortString& key) {
    uint8_t dots = 0;
    for (uint8_t i = 0; i <= key.Length(); ++i) {
        char c = i < key.Length() ? key[i] : '\\';
        if (c == '.') {
            ++dots;
        } else if (c == '\\' || c == '/') {
            if (dots > 2) return false;
            dots = 0;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// DOS's own devices, whatever the extension: the directory-changer tool's
// tree would go into NUL.NCD, the device, and be lost. One zero-ended name
// after the other, the last one followed by a second zero.
constexpr char DeviceNames[] = "CON\0AUX\0PRN\0NUL\0CLOCK$\0COM1\0COM2\0COM3\0COM4\0LPT1\0LPT2\0LPT3\0";

bool NamesDevice(const ShortString& name) {
    for (const char* device = DeviceNames; *device != '\0'; ++device) {
        uint8_t i = 0;
        while (device[i] != '\0' && tools::UpperCaseTable[static_cast<uint8_t>(name[i])] == device[i]) ++i;
        if (device[i] == '\0' && i == name.Length()) return true;
        while (*device != '\0') ++device;
    }
    return false;
}

bool RefusedInName(char c) { return static_cast<uint8_t>(c) < ' ' || Holds(".\\/:", c) || Holds(RefusedCharacters, c); }

void ReserveListBuffer() {
    if (!ListBuffer.IsNull()) return;
    uint16_t segment = rt::AllocateParagraphs((ListBufferSize + 15) / 16);
    if (segment == 0) EndWithError(NoMemoryForList, rt::ExitOutOfMemory);
    ListBuffer = pc::FarPtr{0, segment};
}

void OpenCdList() {
    ReserveListBuffer();
    ShortString path = ListPath();
    rt::Assign(CdListFile, path);
    rt::SetTextBuffer(CdListFile, ListBuffer, ListBufferSize);
    // From here on a pending I/O result is the list's own.
    rt::SetIoResult(0);
    if (probes::FileExists(path)) {
        LineNumber = 0;
        rt::Reset(CdListFile);
        // A list that is there but cannot be opened or read (a folder of
        // that name, a failing disk) is not taken for an empty one.
        if (!rt::IsOpen(CdListFile)) ListError(ListUnreadable);
        SavedExitProcedure = rt::ExitProcedure;
        rt::ExitProcedure = CloseListOnExit;
        return;
    }
    // TORVI /ADD writes the new list with its entry, not the example.
    if (Adding) AddCd(false);
    Say("Datei \x01 nicht gefunden !\r\n"_said, &path);
    Say("Lege Beispieldatei an ...\r\n"_said);
    WriteExampleList();
    EndProgram(NoText, rt::ExitExampleListWritten);
}

bool ReadKeyedLine(const char* key, ShortString& value) {
    for (;;) {
        // A failed read ends the file and leaves its error pending: the
        // list is not taken as ended there, nor a line that it cut.
        bool ended = rt::AtEnd(CdListFile);
        if (!ended) {
            rt::ReadLine(CdListFile, value);
            ++LineNumber;
        }
        if (rt::IoResult() != 0) ListError(ListUnreadable);
        if (ended) {
            if (key[0] == KeyKey[0]) return false;  // an entry's first line
            ListError(UnexpectedEnd);
        }
        tools::TrimBlanks(value);
        if (!value.IsEmpty() && value[0] != ';') break;
    }
    for (uint8_t i = 0; i < KeyLength; ++i)
        if (tools::UpperCaseTable[static_cast<uint8_t>(value[i])] != key[i]) {
            ShortString expected = key;
            ListError("\"\x01 ...\" erwartet"_said, &expected);
        }
    // The key's characters as blanks: the trim takes them with the blanks
    // behind them.
    for (uint8_t i = 0; i < KeyLength; ++i) value.Set(i, ' ');
    tools::TrimBlanks(value);
    return true;
}

bool ReadListEntry(CdListEntry& entry) {
    if (!ReadKeyedLine(KeyKey, entry.KeyFile)) return false;
    if (entry.KeyFile[0] == VolumeKeyMark) {
        if (const char* fault = CheckVolumeKey(entry.KeyFile)) ListError(fault);
    } else {
        if (entry.KeyFile.Length() < 2) ListError(KeyTooShort);
        if (entry.KeyFile[1] == ':') ListError(KeyWithDrive);
        if (entry.KeyFile[0] != '\\') ListError(KeyNotAbsolute);
        if (entry.KeyFile.Find('\0') >= 0 || NamesRoot(entry.KeyFile)) ListError(KeyTooShort);
    }
    ReadKeyedLine(NcdKey, entry.ReplacementName);
    if (entry.ReplacementName.IsEmpty()) ListError(NameMissing);
    if (entry.ReplacementName.Length() > LongestReplacementName) ListError(NameTooLong);
    if (ContainsPathCharacter(entry.ReplacementName)) ListError(NameWithPath);
    if (ContainsRefusedCharacter(entry.ReplacementName)) ListError(NameWithRefusedCharacter);
    if (NamesDevice(entry.ReplacementName)) ListError(NameOfDevice);
    ReadKeyedLine(NamKey, entry.CdName);
    if (entry.CdName.IsEmpty()) ListError(CdNameMissing);
    if (entry.CdName.Length() > LongestCdName) ListError(CdNameTooLong);
    return true;
}

namespace {

// What AppendToList writes, and the end-of-file character it puts back.
constinit ShortString appended;
constexpr char EndMark = rt::CtrlZ;

// Seeks to `position` and writes `count` bytes from `from` there; true
// when all of them went.
bool WriteAt(uint16_t handle, uint16_t position, pc::FarPtr from, uint16_t count) {
    uint32_t at = position;
    uint16_t done = 0;
    return rt::dos::Seek(handle, at) == 0 && rt::dos::Write(handle, from, count, done) == 0 && done == count;
}

// The byte of the list's buffer at `at`; in front of its start a CR, as
// though a line had ended there. One place for the far reads.
[[gnu::noinline]] char ListByte(int at) {
    return at < 0 ? '\r' : static_cast<char>(pc::ReadByte(ListBuffer.Plus(static_cast<uint16_t>(at))));
}

}  // namespace

void AppendToList(const ShortString& entry, bool listExists) {
    probes::CloseIfOpen(CdListFile);
    using namespace rt::dos;
    pc::FarPtr name = pc::AddressOf(CdListFile.Name);
    uint16_t handle = 0, size = 0;
    // A list is created only where no file is: one that appeared
    // meanwhile stays.
    if ((listExists ? Open(name, AccessReadWrite, handle) : CreateNew(name, handle)) != 0)
        EndWithError(ListNotWritten, rt::ExitNotAdded);
    if (listExists && Read(handle, ListBuffer, ListBufferSize, size) != 0) {
        CloseHandle(handle);
        EndWithError(ListNotWritten, rt::ExitNotAdded);
    }
    // The list's text ends at its first end-of-file character; behind the
    // entry comes one again.
    uint16_t end = 0;
    while (end < size && ListByte(end) != rt::CtrlZ) ++end;
    uint16_t endMark = end < size;
    char last = ListByte(end - 1);
    char before = ListByte(end - 2);
    appended.Clear();
    if (last != '\r' && (last != '\n' || before != '\r')) appended.Append("\r\n");
    appended.Append(entry);
    uint16_t count = static_cast<uint16_t>(appended.Length() + endMark);
    appended.Append(EndMark);
    if (size == ListBufferSize || end + count > ListBufferSize) {
        CloseHandle(handle);
        EndWithError(ListTooLong, rt::ExitNotAdded);
    }
    if (WriteAt(handle, end, pc::AddressOf(appended.Data(), count), count) && CloseHandle(handle) == 0) return;
    // Cut back to the list as it was: its end-of-file character in place
    // again, its length; a list that was created goes again.
    WriteAt(handle, end, pc::AddressOf(&EndMark, 1), endMark);
    WriteAt(handle, size, pc::AddressOf(&EndMark, 1), 0);
    CloseHandle(handle);
    if (!listExists) NameCall(DeleteFunction, name);
    EndWithError(ListNotWritten, rt::ExitNotAdded);
}

void ListError(const char* message) { ListError(message, nullptr); }

void ListError(const char* message, const ShortString* value) {
    probes::CloseIfOpen(CdListFile);
    ShowError(message, value);
    // One write statement: the list's path (CdListName), the line's number.
    Put("        (\x01TORVI.INI, Zeile ", &ReplacementDir);
    rt::WriteDecimal(Output, LineNumber);
    Say(")\r\n");
    Say("\r\n");
    rt::Halt(rt::ExitListFault);
}

}  // namespace torvi
