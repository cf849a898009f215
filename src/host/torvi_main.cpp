// torvi: runs Torvi on a simulated PC that the command line describes.
#include "host/machine_options.h"
#include "torvi/torvi.h"

int main(int argc, char** argv) { return host::RunHostProgram(argc, argv, "torvi", TorviProgram); }
