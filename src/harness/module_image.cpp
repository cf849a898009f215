#include "harness/module_image.h"

#include <stdint.h>

#include <vector>

// From cmake/module-image.ld.
extern "C" unsigned char module_image_start[];
extern "C" unsigned char module_image_end[];

namespace harness {

namespace {

std::vector<uint64_t>& Copy() {
    static std::vector<uint64_t> copy;
    return copy;
}

size_t Words() { return static_cast<size_t>(module_image_end - module_image_start) / sizeof(uint64_t); }

// Byte for byte, the address sanitizer's red zones between the globals
// included: not instrumented, and through volatile so that the compiler
// does not make a (checked) memcpy of it.
__attribute__((no_sanitize("address"))) void CopyWords(volatile uint64_t* to, const volatile uint64_t* from,
                                                      size_t words) {
    for (size_t i = 0; i < words; ++i) to[i] = from[i];
}

}  // namespace

void RestoreModuleImage() {
    auto* image = reinterpret_cast<uint64_t*>(module_image_start);
    std::vector<uint64_t>& copy = Copy();
    if (copy.empty()) {
        copy.resize(Words());
        CopyWords(copy.data(), image, Words());
        return;
    }
    CopyWords(image, copy.data(), Words());
}

const void* ModuleImageStart() { return module_image_start; }
size_t ModuleImageSize() { return static_cast<size_t>(module_image_end - module_image_start); }

}  // namespace harness
