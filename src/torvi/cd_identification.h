// Which replacement tree file the redirector is to use for the CD in the
// drive: the first listed CD whose key file is there, else the CD's own tree
// file, else the fixed file for unrecognised CDs.
#pragma once

namespace torvi {

inline constexpr const char* UnknownCdTarget = "C:\\TREEINFO.CD!";

// Reads the list opened by OpenCdList, sets the target, reports the CD and
// ends the program through EndProgram (or a list error).
[[noreturn]] void IdentifyCd();

}  // namespace torvi
