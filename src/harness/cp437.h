// Code page 437 text shown as UTF-8.
#pragma once

#include <string>

namespace harness {

// Control codes stay as they are unless `controlGlyphs` asks for their
// screen glyphs.
std::string Cp437ToUtf8(const std::string& text, bool controlGlyphs = false);
// The other way, for writing expected texts in tests; characters outside
// code page 437 become '?'.
std::string Utf8ToCp437(const std::string& text);

}  // namespace harness
