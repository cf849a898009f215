#include "harness/module_image.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

// From cmake/module-image.ld, each range aligned to 64 bytes.
extern "C" uint64_t module_data_start[], module_data_end[];
extern "C" uint64_t module_bss_start[], module_bss_end[];

namespace harness {

namespace {

struct Range {
    uint64_t* start;
    uint64_t* end;
    std::vector<uint64_t> copy;
};

Range ranges[] = {{module_data_start, module_data_end, {}}, {module_bss_start, module_bss_end, {}}};
bool taken = false;

// Word for word, the address sanitizer's red zones between the globals
// included: not instrumented, and through volatile so that the compiler
// does not make a (checked) memcpy of it.
__attribute__((no_sanitize("address"))) void CopyWords(volatile uint64_t* to, const volatile uint64_t* from,
                                                      size_t words) {
    for (size_t i = 0; i < words; ++i) to[i] = from[i];
}

}  // namespace

void RestoreModuleImage() {
    for (Range& range : ranges) {
        auto words = static_cast<size_t>(range.end - range.start);
        if (!taken) {
            range.copy.resize(words);
            CopyWords(range.copy.data(), range.start, words);
        } else {
            CopyWords(range.start, range.copy.data(), words);
        }
    }
    taken = true;
}

bool InModuleImage(const void* object) {
    auto at = static_cast<const uint64_t*>(object);
    for (const Range& range : ranges)
        if (at >= range.start && at < range.end) return true;
    return false;
}

}  // namespace harness
