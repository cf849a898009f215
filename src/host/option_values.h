// The syntaxes of the host executables' option values: each reads one
// value and says whether it is well formed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/cd_drive.h"
#include "sim/dos.h"
#include "sim/keyboard_bios.h"

namespace host {

// "X=DIR": a drive letter (either case) and its host folder, which may be
// empty unless `folderRequired`.
bool DriveSpec(const std::string& value, sim::Drive& drive, bool folderRequired);
// "M.NN" as a version word, or "none" for no version function.
bool VersionSpec(const std::string& value, std::optional<uint16_t>& version);
// A decimal number up to 65535.
bool WordSpec(const std::string& value, uint16_t& word);
// "N,FIRST": FIRST a drive letter (colon optional) or a drive number.
bool DrivesSpec(const std::string& value, uint16_t& count, uint16_t& first);
// A decimal number up to 2^32 - 1.
bool NumberSpec(const std::string& value, uint32_t& number);
// A tick count below a day's, or a time of day HH:MM:SS.
bool StartTicksSpec(const std::string& value, uint32_t& ticks);
// "KIND=A,B,...": the answers to one kind of drive request.
bool AnswersSpec(const std::string& value, sim::CdRequest& kind, std::vector<sim::CdAnswer>& answers);
// `text` (UTF-8) in code page 437; false with the reason, naming `what`.
bool Cp437Text(const std::string& text, std::string& cp437, const std::string& what, std::string& why);
// "TICK:KEYS" (split at the first colon) or, with `text`, "TEXT:KEYS"
// (at the last one).
bool WhenAndKeys(const std::string& value, bool text, std::string& when, std::vector<sim::Keystroke>& keys,
                 std::string& why);

}  // namespace host
