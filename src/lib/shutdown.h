#pragma once

namespace lirva {

// Ends the shell's own services once the event loop and the runtime have ended: the folder watch, the
// sign-in responder, the file server and the network bridge, each with its threads joined. Their
// threads post into the application, so this runs before it is destroyed.
void shut_down_services();

}  // namespace lirva
