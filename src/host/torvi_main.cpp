// torvi: runs Torvi on a simulated PC that the command line describes.
#include <cstdio>
#include <string>
#include <vector>

#include "host/machine_options.h"
#include "sim/run.h"
#include "torvi/torvi.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::printf("usage: torvi [machine options] [-- command tail]\n%s", host::MachineOptionsHelp);
        return 0;
    }
    host::Parsed parsed = host::ParseMachineOptions(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "torvi: %s\nusage: torvi [machine options] [-- command tail]\n%s", parsed.error.c_str(),
                     host::MachineOptionsHelp);
        return 64;
    }
    return host::Report(sim::Run(parsed.scenario, TorviProgram), parsed.screenDump);
}
