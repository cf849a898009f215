// The probes for a folder and a file, on names of any length up to the
// 255 characters of a text: a folder, a file, a name that is not there,
// behind as many "." parts as the input asks for, with a backslash behind
// or without. The target works out the answer by DOS's rules itself: DOS
// takes a name of at most 127 characters ("\NUL" behind a folder's name
// included); a folder name longer than the probe's buffer allows is no
// folder; "." stays in the folder and ".." goes up. The sanitizer catches
// a name written past the probe's buffer.
//
// The input: byte 0 the last part (bits 0-2) and a backslash behind it
// (bit 3); byte 1 the number of "." parts in front of it.
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_run.h"
#include "harness/run.h"
#include "rt/program.h"
#include "tools/probes.h"
#include "tools/tools.h"

namespace {

constexpr size_t MostDosName = 127;
constexpr size_t LongestFolderName = 251;  // the buffer's 256 bytes less "\NUL" and the zero

struct Last {
    const char* name;
    bool folder, file;  // what DOS finds under it
};
// The disk holds the folder DATEN and the file KEY.TXT.
constexpr Last Lasts[] = {{"", true, false},          {"DATEN", true, true},       {"daten", true, true},
                          {"DATEN\\..", true, false}, {"KEY.TXT", false, true},    {"key.txt", false, true},
                          {"NIX", false, false},      {"DATEN\\NIX", false, false}};

std::string probed;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t choice = size > 0 ? data[0] : 0;
    uint8_t dots = size > 1 ? data[1] : 0;
    const Last& last = Lasts[choice & 7];
    bool separator = (choice & 8) != 0;
    std::string name = "C:\\";
    for (uint8_t i = 0; i < dots % 128; ++i) name += ".\\";
    name += last.name;
    if (separator && name.back() != '\\') name += '\\';
    probed = name;

    static std::string disk;
    if (disk.empty()) {
        disk = fuzz::ProcessFolder() + "/probed-disk";
        std::filesystem::create_directories(disk + "/DATEN");
        std::ofstream(disk + "/KEY.TXT") << "k";
        fuzz::Settle(disk);
    }
    sim::Scenario pc = fuzz::BasePc();
    pc.drives[0].hostFolder = disk;
    sim::RunResult result = fuzz::RunProgram(pc, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, [] {
            rt::ShortString text;
            for (char c : probed) text.Append(c);
            harness::Note(probes::DirExists(text) ? "folder" : "no folder");
            harness::Note(probes::FileExists(text) ? "there" : "not there");
        });
    });
    fuzz::Check(result.notes.size() == 2, "the probes ran");

    // The folder probe asks DOS for the device NUL in the folder.
    std::string device = name + (name.back() == '\\' ? "NUL" : "\\NUL");
    bool folder = last.folder && name.size() <= LongestFolderName && device.size() <= MostDosName;
    fuzz::Check(result.notes[0] == (folder ? "folder" : "no folder"),
                [&] { return result.notes[0] + " for " + std::to_string(name.size()) + " characters: " + name; });
    // The root, by its name or by "..", and a name with a backslash
    // behind are no file's name.
    if (!separator && last.name[0] != '\0' && !name.ends_with("..")) {
        bool file = last.file && name.size() <= MostDosName;
        fuzz::Check(result.notes[1] == (file ? "there" : "not there"),
                    [&] { return result.notes[1] + " for " + std::to_string(name.size()) + " characters: " + name; });
    }
    return 0;
}
