// conops: CONOPS.COM's code on a simulated PC that the command line
// describes (the machine options of torvi and lidra); with --com the DOS
// build's CONOPS.COM itself under the emulated CPU.
#include "host/machine_options.h"

extern "C" void ConsoleOpsProgram();

int main(int argc, char** argv) { return host::RunHostProgram(argc, argv, "conops", ConsoleOpsProgram); }
