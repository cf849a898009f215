// cdromchk: CDROMCHK.COM's code on a simulated PC that the command line
// describes (the machine options of torvi and lidra).
#include "host/machine_options.h"

extern "C" void CdromCheckProgram();

int main(int argc, char** argv) { return host::RunHostProgram(argc, argv, "cdromchk", CdromCheckProgram); }
