#include "support/scenario_builder.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "rt/program.h"
#include "sim/cp437.h"
#include "tools/tools.h"

namespace test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "torvi-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempFolder::Write(const std::string& relative, const std::string& bytes) const {
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string TempFolder::Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool TempFolder::Exists(const std::string& relative) const { return fs::exists(path_ / relative); }

Pc::Pc() {
    scenario.drives = {sim::Drive{'C', disk.Name(), false}, sim::Drive{'E', disc.Name(), true}};
    scenario.environment = {"COMSPEC=C:\\COMMAND.COM", "NCD=C:\\NCD"};
    scenario.redirector = sim::RedirectorSetup::Watching('E');
    fs::create_directories(disk.Path() / "NCD");
}

Pc& Pc::Tail(const std::string& utf8Tail) {
    scenario.commandTail = sim::Utf8ToCp437(utf8Tail);
    return *this;
}

Pc& Pc::Environment(std::vector<std::string> utf8Entries) {
    for (std::string& entry : utf8Entries) entry = sim::Utf8ToCp437(entry);
    scenario.environment = utf8Entries;
    return *this;
}

Pc& Pc::NoRedirector() {
    scenario.redirector.reset();
    return *this;
}

Pc& Pc::EmptyCdDrive() {
    for (sim::Drive& drive : scenario.drives)
        if (drive.cdrom) drive.hostFolder.clear();
    return *this;
}

namespace {

// The body of the program run in the child; set just before the fork.
std::function<void()> programBody;

void CallBody() { programBody(); }

}  // namespace

sim::RunResult RunInProgram(const sim::Scenario& scenario, std::function<void()> body) {
    programBody = std::move(body);
    return sim::Run(scenario, [] {
        static constexpr rt::ModuleStart modules[] = {tools::StartTools};
        rt::RunProgram(modules, 1, CallBody);
    });
}

std::string Screen(const std::vector<std::string>& utf8Lines) {
    std::string text;
    for (const std::string& line : utf8Lines) text += sim::Utf8ToCp437(line) + "\r\n";
    return text;
}

std::string Shown(const std::string& cp437) {
    std::string shown;
    for (char c : cp437) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n\n";
        else
            shown += sim::Cp437ToUtf8(std::string(1, c), true);
    }
    return shown;
}

}  // namespace test
