/*
 * Builds simulated PCs on temporary host folders, runs a body as a program on them, and compares
 * the screen it leaves with expected lines. The Pc constructor fills in a complete scenario; the
 * chained methods then change it in place, so their order can matter. Tail and Environment take
 * UTF-8 and store code page 437, and the screen functions convert back for display. RunInProgram
 * passes its body through one variable shared by the whole process, so its runs must not overlap.
 */
#include "support/scenario_builder.h"

#include "support/screen_pictures.h"
#include "support/texts.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "harness/cp437.h"
#include "harness/run.h"
#include "rt/program.h"
#include "tools/tools.h"

namespace test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "torvi-test-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so path_ can be taken from `pattern` only
    // after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports a failed removal there instead of throwing, which in a
    // destructor would end the test process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempFolder::Write(const std::string& relative, const std::string& bytes) const {
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a run can open it.
    std::ofstream(file, std::ios::binary) << bytes;
}

// A file that can't be opened reads as an empty string, just like an empty one; Exists tells the
// two apart.
std::string TempFolder::Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool TempFolder::Exists(const std::string& relative) const { return fs::exists(path_ / relative); }

Pc::Pc() {
    // The scenario knows the folders only by name, and they are deleted with this Pc: a copy of
    // the scenario must not be run after the Pc is gone.
    scenario.drives = {sim::Drive{'C', disk.Name(), false}, sim::Drive{'E', disc.Name(), true}};
    scenario.environment = {"COMSPEC=C:\\COMMAND.COM", "NCD=C:\\NCD"};
    scenario.redirector = sim::RedirectorSetup::Watching('E');
    scenario.cdromExtension = sim::CdromExtensionSetup{};
    fs::create_directories(disk.Path() / "NCD");
}

Pc& Pc::Tail(const std::string& utf8Tail) {
    scenario.commandTail = harness::Utf8ToCp437(utf8Tail);
    return *this;
}

Pc& Pc::Environment(std::vector<std::string> utf8Entries) {
    // The list replaces the whole environment: COMSPEC and NCD from the constructor are gone
    // unless the entries repeat them.
    for (std::string& entry : utf8Entries) entry = harness::Utf8ToCp437(entry);
    scenario.environment = utf8Entries;
    return *this;
}

Pc& Pc::NoRedirector() {
    scenario.redirector.reset();
    return *this;
}

Pc& Pc::EmptyCdDrive() {
    // Reaches only the drives already in the list: with SecondCdDrive called first both E: and F:
    // end up empty, called afterwards F: still has its disc.
    for (sim::Drive& drive : scenario.drives)
        if (drive.cdrom) drive.hostFolder.clear();
    return *this;
}

Pc& Pc::SecondCdDrive() {
    scenario.drives.push_back(sim::Drive{'F', secondDisc.Name(), true});
    // Needs cdromExtension to hold a setup, as the constructor leaves it. The drive list and this
    // count must change together, or the extension would report a different number of CD drives
    // than the PC has.
    scenario.cdromExtension->driveCount = 2;
    return *this;
}

Pc& Pc::Program(const std::string& name) {
    scenario.programName = "C:\\" + name;
    return *this;
}

namespace {

// The body of the program run in the child; set just before the fork.
std::function<void()> programBody;

void CallBody() { programBody(); }

}  // namespace

sim::RunResult RunInProgram(const sim::Scenario& scenario, std::function<void()> body) {
    programBody = std::move(body);
    return harness::Run(scenario, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, CallBody);
    });
}

std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string Screen(const std::vector<std::string>& utf8Lines) {
    std::string text;
    for (const std::string& line : utf8Lines) text += harness::Utf8ToCp437(line) + "\r\n";
    return text;
}

// Filled during static initialisation, whose order between source files isn't fixed, so no other
// file's static initialiser may read it.
const std::vector<std::string> TorviBanner = TextLines("torvi_banner.txt");

std::vector<std::string> Lines(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

std::vector<std::string> ScreenLines(const sim::RunResult& result) {
    // A cursor in column 0 has only finished the row above, so its own row doesn't count unless it
    // holds text: column 0 of row 5 gives 4, column 7 gives 5. On an empty screen with the cursor
    // at the top left this is -1 and no line comes back.
    int last = result.cursorRow - (result.cursorColumn == 0 ? 1 : 0);
    for (int row = 0; row < result.screenRows; ++row)
        if (!harness::ScreenRow(result, row).empty()) last = std::max(last, row);
    std::vector<std::string> lines;
    for (int row = 0; row <= last; ++row) lines.push_back(harness::Cp437ToUtf8(harness::ScreenRow(result, row), true));
    return lines;
}

::testing::AssertionResult ScreenShows(const sim::RunResult& result, const std::vector<std::string>& utf8Lines) {
    const size_t Rows = result.screenRows;
    size_t first = utf8Lines.size() >= Rows ? utf8Lines.size() - (Rows - 1) : 0;
    std::vector<std::string> expected;
    // Expected lines go to code page 437 and back, so that both sides are compared after the same
    // conversion.
    for (size_t i = first; i < utf8Lines.size(); ++i)
        expected.push_back(harness::Cp437ToUtf8(harness::Utf8ToCp437(utf8Lines[i]), true));
    size_t cursorRow = utf8Lines.size() - first;
    std::vector<std::string> shown;
    for (size_t row = 0; row < Rows; ++row) shown.push_back(harness::Cp437ToUtf8(harness::ScreenRow(result, int(row)), true));
    bool same = result.screen.size() == 2u * Rows * result.screenColumns && result.cursorColumn == 0 &&
                result.cursorRow == cursorRow;
    // Rows past the expected lines must be empty, so leftover text below them fails the check too.
    for (size_t row = 0; row < Rows; ++row) same = same && shown[row] == (row < expected.size() ? expected[row] : "");
    if (same) return ::testing::AssertionSuccess();
    auto join = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += "|" + line + "\n";
        return text;
    };
    std::vector<std::string> actual = ScreenLines(result);
    // The expected screen in the actual's attributes, which this check
    // leaves alone.
    sim::RunResult wanted = result;
    // The actual screen may have the wrong size, one of the reasons to get here; resizing keeps
    // the writes below in bounds.
    wanted.screen.resize(2u * Rows * result.screenColumns, '\0');
    for (size_t row = 0; row < Rows; ++row) {
        std::string cells = row < expected.size() ? harness::Utf8ToCp437(expected[row]) : "";
        // Writes just the even bytes, the characters. Cells past the end of a line become blanks,
        // so no actual text is left in the wanted picture.
        for (size_t column = 0; column < result.screenColumns; ++column)
            wanted.screen[(row * result.screenColumns + column) * 2] = column < cells.size() ? cells[column] : ' ';
    }
    return ::testing::AssertionFailure() << PictureOfTwoScreens(wanted, result, "expected", "actual") << "\n"
                                         << "the screen shows\n"
                                         << join(actual) << "(cursor at column " << int(result.cursorColumn) << ", row "
                                         << int(result.cursorRow) << ")\nexpected\n"
                                         << join(expected) << "(cursor at column 0, row " << cursorRow << ")"
                                         << (result.failure.empty() ? "" : "\nthe run failed: " + result.failure);
}

std::string Shown(const std::string& cp437) {
    std::string shown;
    // Goes byte by byte, so that a line feed appears both as a visible \n and as a real line
    // break: "ab", CR, LF, "cd" comes out as ab\r\n with cd on the next line.
    for (char c : cp437) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n\n";
        else
            shown += harness::Cp437ToUtf8(std::string(1, c), true);
    }
    return shown;
}

}  // namespace test
