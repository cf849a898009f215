#include "torvi/packed_texts.h"

#include "rt/cp437.h"
#include "rt/text_file.h"
#include "torvi/cd_list.h"
#include "torvi/options.h"

namespace torvi {

namespace {

using rt::operator""_cp437;

// The help text, one zero-ended text a line (see tools::TextAt).
constexpr const auto& HelpLines =
    "Parameter  Wirkung\0"
    " /?         Diese Hilfe\0"
    " /OFF       Velmar abschalten\0"
    " /CHANGE    CD wechseln und Velmar einstellen\0"
    " /EJECT     CD auswerfen und Velmar einstellen\0"
    " /ADD       CD in die CD-Liste aufnehmen und Velmar einstellen\0"
    " (keiner)   Velmar entsprechend der eingelegten CD einstellen\0"
    "\0"
    " /CHANGE sollte mit Laufwerken benutzt werden, die die Schublade\0"
    " selbständig einziehen können, /EJECT bei Laufwerken, die die\0"
    " Schublade nur öffnen können.\0"
    "\0"
    " /ADD Name nimmt die CD unter ihrer Datenträgerbezeichnung auf,\0"
    " mit Name (sonst der Bezeichnung) als Namen der CD.\0"
    "\0"
    "Die Ersatzdateien und die CD-Liste werden in einem Verzeichnis\0"
    "abgelegt, das durch die Environment-Variable NCD bestimmt wird.\0"
    ""_cp437;  // the last line, empty
constexpr uint8_t HelpLineCount = rt::TextCount(HelpLines);
static_assert(HelpShowsEachOption(HelpLines, HelpLineCount), "the help shows each option, in the order of OptionNames");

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

// Both texts in one, as they are written: the help's lines each ended by
// CR LF, then the example list; the help's part first.
constexpr uint16_t Room = 2048;
struct PlainTexts {
    char text[Room];
    uint16_t helpEnd;
    uint16_t end;
};

constexpr PlainTexts Joined() {
    PlainTexts plain{};
    uint16_t at = 0;
    for (char c : HelpLines) {
        if (c == '\0') {
            plain.text[at++] = '\r';
            plain.text[at++] = '\n';
        } else {
            plain.text[at++] = c;
        }
    }
    plain.helpEnd = at;
    for (const char* c = ExampleList; *c != '\0'; ++c) plain.text[at++] = *c;
    plain.end = at;
    return plain;
}

constexpr PlainTexts Plain = Joined();

constexpr bool WithoutMarks() {
    for (uint16_t i = 0; i < Plain.end; ++i)
        if (packing::IsMark(static_cast<uint8_t>(Plain.text[i]))) return false;
    return true;
}
static_assert(WithoutMarks(), "no character of the texts reads as a mark");

// The packed form: at each place the run of earlier tokens (at most
// FarReach bytes back) that the text repeats there, within its own text,
// that saves the most bytes; else the character. The candidates are the
// earlier tokens that begin with the same character, newest first.
struct Packing {
    char bytes[Room];
    uint16_t size;
    uint16_t exampleStart;  // where the example list's tokens begin
    uint16_t helpTokens;
    uint16_t exampleTokens;
};

constexpr Packing Pack() {
    Packing packed{};
    // Each token's place in the packed bytes, the text it stands for, and
    // (plus one) the token before it that begins with the same character.
    uint16_t at[Room]{}, from[Room]{}, to[Room]{}, previous[Room]{};
    uint16_t newest[256]{};  // the newest token (plus one) that begins with a character
    uint16_t tokens = 0;
    uint16_t textEnd = Plain.helpEnd;
    for (uint16_t i = 0; i < Plain.end;) {
        if (i == Plain.helpEnd) {
            packed.exampleStart = packed.size;
            packed.helpTokens = tokens;
            textEnd = Plain.end;
        }
        uint8_t head = static_cast<uint8_t>(Plain.text[i]);
        uint16_t bestLength = 0, bestGain = 0, bestBack = 0, bestCount = 0;
        for (uint16_t t = newest[head]; t != 0 && packed.size - at[t - 1] <= packing::FarReach; t = previous[t - 1]) {
            uint16_t first = static_cast<uint16_t>(t - 1);
            uint16_t back = static_cast<uint16_t>(packed.size - at[first]);
            bool near = back <= packing::NearReach;
            uint16_t cost = near ? 2 : 3;
            uint16_t same = 0;
            while (i + same < textEnd && Plain.text[from[first] + same] == Plain.text[i + same]) ++same;
            if (same <= bestGain + cost) continue;
            for (uint16_t q = first, count = 1; q < tokens && count <= packing::MostTokens; ++q, ++count) {
                uint16_t length = static_cast<uint16_t>(to[q] - from[first]);
                if (length > same) break;
                if (packing::HasMark(static_cast<uint8_t>(count), !near) && length > cost && length - cost > bestGain) {
                    bestLength = length;
                    bestGain = static_cast<uint16_t>(length - cost);
                    bestBack = back;
                    bestCount = count;
                }
            }
        }
        at[tokens] = packed.size;
        from[tokens] = i;
        previous[tokens] = newest[head];
        newest[head] = static_cast<uint16_t>(tokens + 1);
        if (bestGain > 0) {
            bool near = bestBack <= packing::NearReach;
            packed.bytes[packed.size++] = static_cast<char>(bestCount | (near ? 0 : packing::FarRun));
            packed.bytes[packed.size++] = static_cast<char>(bestBack & 0xFF);
            if (!near) packed.bytes[packed.size++] = static_cast<char>(bestBack >> 8);
            i = static_cast<uint16_t>(i + bestLength);
        } else {
            packed.bytes[packed.size++] = Plain.text[i++];
        }
        to[tokens++] = i;
    }
    packed.exampleTokens = static_cast<uint16_t>(tokens - packed.helpTokens);
    return packed;
}

constexpr Packing Packed = Pack();

// Only these bytes go into the program.
struct PackedBytes {
    char bytes[Packed.size];
};

constexpr PackedBytes Copied() {
    PackedBytes copy{};
    for (uint16_t i = 0; i < Packed.size; ++i) copy.bytes[i] = Packed.bytes[i];
    return copy;
}

constexpr PackedBytes Texts = Copied();

// Both parts unpack to their texts.
struct Checker {
    const char* expected;
    bool same = true;
    constexpr void operator()(char c) { same = same && *expected++ == c; }
};

constexpr bool UnpacksToPlain() {
    Checker help{Plain.text};
    packing::Unpack(Texts.bytes, Packed.helpTokens, help);
    Checker example{Plain.text + Plain.helpEnd};
    packing::Unpack(Texts.bytes + Packed.exampleStart, Packed.exampleTokens, example);
    return help.same && help.expected == Plain.text + Plain.helpEnd && example.same &&
           example.expected == Plain.text + Plain.end;
}
static_assert(UnpacksToPlain());

// One sink for both texts at run time: a character goes to the routine.
struct Sink {
    void (*put)(char c);
    void operator()(char c) const { put(c); }
};

void ToOutput(char c) {
    rt::WriteChar(rt::Output, c);
    if (c == '\n') rt::EndWrite(rt::Output);
}

void ToList(char c) { rt::WriteChar(CdListFile, c); }

[[gnu::noinline]] void Write(uint16_t start, uint16_t tokens, void (*put)(char c)) {
    const Sink sink{put};
    packing::Unpack(Texts.bytes + start, tokens, sink);
}

}  // namespace

void WriteHelp() { Write(0, Packed.helpTokens, ToOutput); }

void WriteExampleText() { Write(Packed.exampleStart, Packed.exampleTokens, ToList); }

}  // namespace torvi
