// lidra: runs Lidra on a simulated PC that the command line describes.
#include "host/machine_options.h"
#include "lidra/lidra.h"

int main(int argc, char** argv) { return host::RunHostProgram(argc, argv, "lidra", LidraProgram); }
