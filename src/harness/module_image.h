// The modules' whole data image (every global of the module library, as
// the loader left it), for runs in one process: a copy is taken before the
// first run and put back before each, so that each run starts as a fresh
// program does. The linker gathers the image into one range
// (cmake/module-image.ld); an executable that uses this links with it
// (the CMake library harness_in_process does so).
#pragma once

#include <stddef.h>

namespace harness {

// Takes the copy the first time, puts it back every later time.
void RestoreModuleImage();

// The range, for the test that checks what lies in it.
const void* ModuleImageStart();
size_t ModuleImageSize();

}  // namespace harness
