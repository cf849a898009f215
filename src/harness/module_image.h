// The modules' whole data image (every global of the module library, as
// the loader left it), for runs in one process: a copy is taken before the
// first run and put back before each, so that each run starts as a fresh
// program does. The linker gathers the image into two ranges
// (cmake/module-image.ld); an executable that uses this links with it
// (the CMake library harness_in_process does so).
#pragma once

namespace harness {

// Takes the copy the first time, puts it back every later time.
// In-process runs call it before and after each run.
void RestoreModuleImage();

// The object at `object` lies in the image (for the tests).
bool InModuleImage(const void* object);

}  // namespace harness
