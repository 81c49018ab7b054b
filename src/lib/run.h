#pragma once

namespace lirva {

// Assembles the framework, builds the application definition and runs the event loop; never returns.
void run();

}  // namespace lirva
