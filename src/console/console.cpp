#include "console/console.h"

namespace console {

ConsoleState Console = {0x07};

}  // namespace console
