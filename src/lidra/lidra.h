// Lidra: opens the CD-ROM drive's door, asks for the disc and closes it.
#pragma once

// The program's entry: starts the modules and runs Lidra.
extern "C" [[noreturn]] void LidraProgram();
