// The host executable around a program: its command line, the run on the
// simulated PC, and what it reports of the run.
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emu/run_com.h"
#include "harness/cp437.h"
#include "harness/run.h"
#include "host/machine_options.h"
#include "screen_picture/screen_picture.h"
#include "sim/memory_map.h"

namespace host {

namespace {

// A text for the terminal: control characters as \xNN, so that a target
// with one shows what it holds and does nothing to the terminal.
std::string Shown(const std::string& cp437) {
    std::string shown;
    for (char c : cp437) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += harness::Cp437ToUtf8(std::string(1, c));
        }
    }
    return shown;
}

// Writes `bytes` to `path`; false with the reason. A FIFO that nobody
// reads is refused at once instead of waiting for a reader for ever; one
// that is read takes the bytes as a file does.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0644);
    if (fd < 0) {
        why = path + ": " + (errno == ENXIO ? std::string("a FIFO that nobody reads") : std::strerror(errno));
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int error = 0;
    for (size_t done = 0; done < bytes.size() && error == 0;) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n == 0) error = ENOSPC;
        else if (errno != EINTR) error = errno;
    }
    // A full disk may show only at the close.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) why = path + ": " + std::strerror(error);
    return error == 0;
}

// Where the DOS build's .COM files lie: DOS_BUILD_DIR in the environment,
// else the folder the build was configured with.
std::string DosBuildFolder() {
    const char* folder = std::getenv("DOS_BUILD_DIR");
    return folder != nullptr && *folder != '\0' ? folder : TORVI_DOS_BUILD_DIR;
}

// The font the pictures are drawn with: TORVI_SCREEN_FONT in the
// environment names another than the one the set-up installs.
std::string FontPath() {
    const char* path = std::getenv("TORVI_SCREEN_FONT");
    return path != nullptr ? path : screen_picture::DefaultFontPath;
}


}  // namespace

int Report(const char* name, const sim::RunResult& result, const ReportOutputs& outputs) {
    // The screen down to its last written row, or the cursor's row.
    int lastRow = result.cursorColumn > 0 ? result.cursorRow : result.cursorRow - 1;
    for (int row = 0; row < result.screenRows; ++row)
        if (!harness::ScreenRow(result, row).empty() && row > lastRow) lastRow = row;
    for (int row = 0; row <= lastRow; ++row)
        std::printf("%s\n", harness::Cp437ToUtf8(harness::ScreenRow(result, row), true).c_str());
    if (outputs.showAttributes) {
        // Below a rule, each row's attributes: two hex digits a cell.
        std::printf("%s\n", std::string(result.screenColumns, '-').c_str());
        for (int row = 0; row <= lastRow; ++row) {
            for (int column = 0; column < result.screenColumns; ++column) {
                size_t at = (static_cast<size_t>(row) * result.screenColumns + column) * 2 + 1;
                std::printf("%02x", at < result.screen.size() ? static_cast<uint8_t>(result.screen[at]) : 0);
            }
            std::printf("\n");
        }
    }
    std::string unwritten;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) unwritten = std::string("the screen: ") + std::strerror(errno);
    if (!outputs.screenDump.empty()) {
        // What a program that dumps the page's first 4000 bytes writes.
        std::string bytes = result.screen.substr(0, 4000);
        bytes.resize(4000, '\0');
        bytes.push_back(static_cast<char>(result.cursorColumn));
        bytes.push_back(static_cast<char>(result.cursorRow));
        if (std::string why; !WriteWholeFile(outputs.screenDump, bytes, why) && unwritten.empty()) unwritten = why;
    }
    if (!outputs.screenPng.empty() && outputs.font != nullptr) {
        std::string png = screen_picture::EncodePng(screen_picture::DrawRunScreen(result, *outputs.font));
        if (std::string why; !WriteWholeFile(outputs.screenPng, png, why) && unwritten.empty()) unwritten = why;
    }
    int status = result.exitCode;
    if (!result.failure.empty()) {
        std::fprintf(stderr, "%s: the simulated PC stopped the program: %s\n", name, result.failure.c_str());
        status = RunStopped;
    } else {
        std::fprintf(stderr, "exit code %u\n", result.exitCode);
        if (result.target) std::fprintf(stderr, "target: %s\n", Shown(*result.target).c_str());
        if (!result.memoryChain.empty()) std::fprintf(stderr, "memory chain (segment, paragraphs, owner):\n");
        for (const std::string& block : result.memoryChain) std::fprintf(stderr, "  %s\n", block.c_str());
    }
    if (!unwritten.empty()) {
        std::fprintf(stderr, "%s: cannot write %s\n", name, unwritten.c_str());
        status = OutputFailed;
    }
    return status;
}

int RunHostProgram(int argc, char** argv, const char* name, void (*program)()) {
    Parsed parsed = ParseMachineOptions(std::vector<std::string>(argv + 1, argv + argc), name);
    if (parsed.inputMissing) {
        std::fprintf(stderr, "%s: %s\n", name, parsed.error.c_str());
        return InputRefused;
    }
    // A refused command line gets the reason and the usage line; the
    // options themselves are one --help away, as with other tools.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%stry '%s --help' for the options\n", name, parsed.error.c_str(),
                     UsageLine(name).c_str(), name);
        return UsageRefused;
    }
    if (parsed.helpAsked) {
        std::printf("%s%s", UsageLine(name).c_str(), MachineOptionsHelp().c_str());
        return 0;
    }
    // The font is looked for before the run, which it would only waste.
    screen_picture::Font font;
    if (std::string why; !parsed.screenPng.empty() && !screen_picture::LoadFont(FontPath(), font, why)) {
        std::fprintf(
            stderr, "%s: --screen-png needs the PC's console font (Debian's console-data; scripts/setup.sh host): %s\n",
            name, why.c_str());
        return FontMissing;
    }
    std::string image;
    if (std::string why; !parsed.comFile.empty() && !emu::ReadComFile(parsed.comFile, image, why)) {
        std::fprintf(stderr, "%s: --com %s: %s\n", name, parsed.comFile.c_str(), why.c_str());
        return InputRefused;
    }
    // VELMAR first, as a start-up file loads it before a batch file runs.
    // On a PC whose memory ends within the host build's segment (its
    // objects, the whole segment) it has no room beside the program, which
    // says "Zu wenig Speicher." there: the simulated PC's model of the
    // redirector, below the program, stands in for it.
    bool segmentWhole = parsed.scenario.memoryTop >= sim::layout::PrefixSegment + sim::layout::SegmentParagraphs;
    if (parsed.velmar && parsed.comFile.empty() && !segmentWhole) {
        parsed.scenario.redirector = sim::RedirectorSetup::Watching(parsed.velmar->drive, parsed.velmar->target);
    } else if (parsed.velmar) {
        std::string file = parsed.velmar->comFile.empty() ? DosBuildFolder() + "/VELMAR.COM" : parsed.velmar->comFile;
        sim::LoadSetup setup;
        if (std::string why; !emu::ReadComFile(file, setup.image, why)) {
            std::fprintf(stderr,
                         "%s: --velmar loads the DOS build's VELMAR.COM: %s: %s (scripts/dos-build.sh DIR builds "
                         "it, DOS_BUILD_DIR=DIR or --velmar-com FILE names it)\n",
                         name, file.c_str(), why.c_str());
            return InputRefused;
        }
        setup.commandTail = std::string(" ") + parsed.velmar->drive + ":";
        setup.programName = DosProgramName(file);
        setup.outputToNul = true;
        setup.redirectorTarget = parsed.velmar->target;
        parsed.scenario.loads.push_back(std::move(setup));
    }
    for (const std::string& load : parsed.loads) {
        // The file's name up to the first blank; the tail from that blank on.
        size_t blank = std::min(load.find(' '), load.size());
        sim::LoadSetup setup;
        std::string file = load.substr(0, blank), why;
        if (!emu::ReadComFile(file, setup.image, why)) {
            std::fprintf(stderr, "%s: --load %s: %s\n", name, file.c_str(), why.c_str());
            return InputRefused;
        }
        setup.commandTail = load.substr(blank);
        setup.programName = DosProgramName(file);
        parsed.scenario.loads.push_back(std::move(setup));
    }
    sim::RunResult result = parsed.comFile.empty() ? emu::RunHostProgram(parsed.scenario, program)
                                                   : emu::RunComImage(parsed.scenario, image);
    return Report(name, result, {parsed.screenDump, parsed.screenPng, &font, parsed.showAttributes});
}

}  // namespace host
