#include "platform/terminal.h"

#include "platform/machine.h"

namespace platform {

// Placeholder until the ncurses front-end lands: no screen, no keys.
void use_terminal_frontend() { set_frontend(std::make_unique<NullFrontend>()); }

}  // namespace platform
