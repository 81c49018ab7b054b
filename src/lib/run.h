#pragma once

namespace lirva {

// Assembles the framework, builds the application definition and runs the event loop; once the window
// has closed, ends every service and thread of the shell in order and answers the exit status.
int run();

}  // namespace lirva
