// A run's result as the bytes that carry it from the child that ran it to
// the parent: each field of the list in result.h in turn, numbers as they
// lie in memory, texts and lists behind their length. Both ends are the
// same program, so nothing else is needed.
#pragma once

#include <string>

#include "sim/run_result.h"

namespace harness {

std::string Serialise(const sim::RunResult& result);
// False for bytes that end before the last field (a child that died while
// it wrote them); `result` then holds what was read.
bool Deserialise(const std::string& bytes, sim::RunResult& result);

}  // namespace harness
