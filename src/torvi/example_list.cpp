#include "torvi/example_list.h"

#include "rt/cp437.h"
#include "rt/text_file.h"
#include "tools/tools.h"
#include "torvi/cd_list.h"
#include "torvi/torvi.h"

namespace torvi {

namespace {

using rt::operator""_cp437;

constexpr const char* ExampleNotWritten = "Kann Beispieldatei nicht anlegen";

// The example list written when the list is missing: 26 lines, 1027 bytes.
// It is a valid list of two entries. ("Lauferk" is written so.)
constexpr const auto& ExampleList =
    ";-----------------------------------------------\r\n"
    ";\r\n"
    "; Zeilen mit Semikolon am Anfang sind Kommentare\r\n"
    ";\r\n"
    ";-----------------------------------------------\r\n"
    ";\r\n"
    "; Die Reihenfolge KEY - NCD - NAM muß eingehalten werden.\r\n"
    "; KEY= gibt eine eindeutige Datei auf der CD-ROM an, die zur Erkennung benutzt\r\n"
    ";       wird. Der Name muß mit \\ beginnen und darf keinen Laufwerksbuchstaben\r\n"
    ";       enthalten. TORVI bricht nach der ersten gefundenen Datei die Suche ab.\r\n"
    ";       Wenn keine KEY-Datei gefunden wurde, wird nach TREEINFO.NCD auf der CD\r\n"
    ";       gesucht, wenn auch dies fehlschlägt, wird C:\\TREEINFO.CD! in Velmar\r\n"
    ";       eingetragen.\r\n"
    "; NCD= gibt den Namen der Ersatz-Datei für TREEINFO.NCD an. Dieser Name muß\r\n"
    ";       ohne Lauferk, ohne Verzeichnis und ohne Extension angegeben werden.\r\n"
    "; NAM= gibt den Text an, der bei der Erkennung der CD ausgegeben wird (max.\r\n"
    ";       70 Zeichen).\r\n"
    ";\r\n"
    "KEY=\\SOME_DIR\\SOME_SUB\\ID_FILE.EXT\r\n"
    "NCD=EXAMPLE\r\n"
    "NAM=Example CD-ROM\r\n"
    ";\r\n"
    "KEY=\\VERZEICH\\DATEI.EXT\r\n"
    "NCD=BEISPIEL\r\n"
    "NAM=Beispiel CD-ROM\r\n"
    ";\r\n"_cp437;
static_assert(sizeof(ExampleList) - 1 == 1027);

// The program holds the example list packed: each text that recurs in it
// stands there as one byte, its code, 1 for the first text of ExampleWords
// (see tools::TextAt), 2 for the second, and so on. Packed at compile time;
// only the packed form and the texts take room in the program.
constexpr char ExampleWords[] =
    "\r\n;       \0"
    "---------\0"
    "\r\n;\r\n\0"
    "\r\n\0"
    " der \0"
    "TREEINFO.\0"
    "Datei \0"
    "= gibt \0"
    "CD-ROM\0"
    "NCD\0"
    "KEY\0"
    "wird\0"
    "ohne \0"
    "Erkennung\0"
    "en \0"
    "ein\0"
    "NAM\0"
    " an\0"
    "und\0"
    "auf\0"
    " die ";
constexpr uint8_t ExampleWordCount = rt::TextCount(ExampleWords);

// The length of `word` when ExampleList holds it at `at`, else 0.
constexpr uint16_t WordAt(const char* at, const char* word) {
    uint16_t length = 0;
    while (word[length] != '\0' && at[length] == word[length]) ++length;
    return word[length] == '\0' ? length : 0;
}

// Packs ExampleList into `out` (when not null): at each place the first
// word of ExampleWords that stands there. Returns the packed length.
constexpr uint16_t PackExampleList(char* out) {
    uint16_t packed = 0;
    for (const char* at = ExampleList; *at != '\0'; ++packed) {
        char byte = *at;
        uint16_t length = 1;
        for (uint8_t code = 1; code <= ExampleWordCount; ++code) {
            uint16_t found = WordAt(at, tools::TextAt(ExampleWords, static_cast<uint8_t>(code - 1)));
            if (found > 0) {
                byte = static_cast<char>(code);
                length = found;
                break;
            }
        }
        if (out != nullptr) out[packed] = byte;
        at += length;
    }
    return packed;
}

struct PackedList {
    char bytes[PackExampleList(nullptr)];
};

constexpr PackedList PackExampleList() {
    PackedList list{};
    PackExampleList(list.bytes);
    return list;
}

constexpr PackedList PackedExampleList = PackExampleList();

// The packed list unpacks to ExampleList: no character of the list itself
// reads as a code.
constexpr bool UnpacksToExampleList() {
    const char* expected = ExampleList;
    for (char byte : PackedExampleList.bytes) {
        uint8_t code = static_cast<uint8_t>(byte);
        if (code >= 1 && code <= ExampleWordCount) {
            uint16_t length = WordAt(expected, tools::TextAt(ExampleWords, static_cast<uint8_t>(code - 1)));
            if (length == 0) return false;
            expected += length;
        } else if (*expected++ != byte) {
            return false;
        }
    }
    return *expected == '\0';
}
static_assert(UnpacksToExampleList());

// ExampleList into the list's buffer, unpacked from PackedExampleList.
void WriteExampleText() {
    for (char byte : PackedExampleList.bytes) {
        uint8_t code = static_cast<uint8_t>(byte);
        if (code >= 1 && code <= ExampleWordCount)
            rt::WriteText(CdListFile, tools::TextAt(ExampleWords, static_cast<uint8_t>(code - 1)));
        else
            rt::WriteChar(CdListFile, byte);
    }
}

}  // namespace

// Writes the example list through the list buffer: one DOS write, when the
// file is closed. The file is only ever created, never emptied: when the
// probe missed a list that is there (a drive that failed for a moment), the
// user's list stays. An example that could not be written whole (a full
// disk writes what fits) is removed again, so that the next run writes it
// anew instead of reading a cut list.
void WriteExampleList() {
    rt::RewriteNew(CdListFile);
    if (rt::IsOpen(CdListFile)) {
        WriteExampleText();
        rt::Close(CdListFile);
        if (rt::IoResult() == 0) return;
        rt::Erase(CdListFile);
    }
    EndWithError(ExampleNotWritten, rt::ExitListFault);
}

}  // namespace torvi
