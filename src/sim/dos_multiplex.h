// DOS's own handler of the multiplex interrupt 2Fh, at the end of the chain
// that resident programs (the CD-ROM extension, ...) put in front of it. Like
// the DOS kernel's for a function nobody installed, it returns every
// register as it came: an installation check (AL = 0) reads "not
// installed", and AX = 1500h without a CD-ROM extension finds BX still 0.
#pragma once

#include "sim/service.h"

namespace sim {

class DosMultiplex : public Service {
public:
    void Call(uint8_t, pc::Registers&) override {}
};

}  // namespace sim
