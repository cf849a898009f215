// The options of the screen and of the program that runs.
#include <cstdlib>
#include <string>

#include "host/machine_parsing.h"
#include "sim/video_adapter.h"

namespace host {

namespace {

// The handlers fill the scenario's video settings and the output fields of `parsed`. Adapter, mode
// and rows are each checked alone, not against one another, so they may come in any order; a
// combination such as 43 rows on a CGA passes this table.
const MachineOption Options[] = {
    {"--adapter", "A", "the video adapter: mda, cga, ega or vga (default vga)",
     [](P& p, V v) {
         // The lookup gives no value for an unknown name, and the adapter set before then stays.
         std::optional<sim::Adapter> adapter = sim::AdapterNamed(v);
         if (!adapter) return p.Takes("mda, cga, ega or vga");
         p.scenario.video.adapter = *adapter;
         return true;
     },
     "the screen:"},
    {"--mode", "N", "the video mode at the start (default 7 on an MDA, else 3)",
     [](P& p, V v) {
         // Base 0 lets the prefix choose the notation: "0x13" and "19" are the same mode, while
         // "010" is octal and means 8. The test for an empty value is needed because strtoul would
         // return 0 for it with `end` at the end of the text, and so select mode 0.
         char* end = nullptr;
         unsigned long mode = std::strtoul(v.c_str(), &end, 0);
         if (v.empty() || *end != '\0' || mode > 0x7F) return p.Takes("a video mode number from 0 to 127");
         p.scenario.video.mode = static_cast<uint8_t>(mode);
         return true;
     }},
    {"--rows", "R", "25, or 43 (EGA) or 50 (VGA) with the 8x8 font loaded",
     [](P& p, V v) {
         // Comparing the text first means that std::stoi sees one of three known numbers and
         // cannot throw; "025" is refused.
         if (v != "25" && v != "43" && v != "50") return p.Takes("25, 43 or 50");
         p.scenario.video.rows = static_cast<uint8_t>(std::stoi(v));
         return true;
     }},
    {"--screen", "attributes", "show the attribute of each cell (hex) below the screen text",
     [](P& p, V) { return p.Either("attributes", "text", p.parsed.showAttributes); }},
    {"--screen-dump", "FILE",
     "also write the final screen to FILE: 4000 bytes of character and\n"
     "attribute pairs, then the cursor's column and row",
     [](P& p, V) { return p.KeepFileName(p.parsed.screenDump); }},
    {"--screen-png", "FILE", "also draw the final screen into FILE as a PNG picture",
     [](P& p, V) { return p.KeepFileName(p.parsed.screenPng); }},

    {"--load", "\"FILE TAIL\"",
     "first run the .COM program FILE under an emulated CPU with the\n"
     "command tail TAIL, as a batch file would; one that stays resident\n"
     "stays for what follows (repeatable, in order); the memory chain\n"
     "is shown at the end",
     [](P& p, V v) {
         // The value is stored whole, the file name and its tail not yet split. A blank in front
         // would leave the file name empty; a file name without a tail is accepted.
         if (v.empty() || v[0] == ' ') return p.Takes("a file name and its command tail");
         p.parsed.loads.push_back(v);
         return true;
     },
     "the program:"},
    {"--com", "FILE",
     "run the real program FILE (the DOS build's .COM) under an emulated\n"
     "CPU instead of the module code built into this executable",
     [](P& p, V) { return p.KeepFileName(p.parsed.comFile); }},
    {"--help", "", "print this text and end (also -h)", [](P& p, V) { return p.Set(p.parsed.helpAsked); }},
    {"--", "WORDS...",
     "the command tail: the words joined by blanks, behind one blank\n"
     "(at most 126 characters, as DOS passes it)",
     [](P& p, V) { return p.Keep(p.tail); }},
};

}  // namespace

// The order of the entries counts: "the screen:" and "the program:" are attached to the first
// entry of their part, so a new option placed before one of these would fall under the heading
// above.
std::span<const MachineOption> ScreenAndProgramOptions() { return Options; }

}  // namespace host
