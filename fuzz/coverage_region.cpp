// Where the coverage counters of this binary lie. Compiled without
// coverage instrumentation: a reference to these section bounds from an
// instrumented file keeps the compiler from registering the counters.
#include <stddef.h>
#include <stdint.h>

extern "C" uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((weak));

namespace fuzz {

uint8_t* CountersBegin() { return __start___sancov_cntrs; }
size_t CountersSize() { return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs); }

}  // namespace fuzz
