#pragma once
// The sign-in responder of the run: started by open_auth, stopped at shutdown.
#include <cstdint>
#include <string>

#include "gantry/app.h"

namespace lirva {

// Claims AUTH_RUNNING; only when it was free, starts a responder on `port` that reports into the
// window labelled `window_label`. A responder already waiting takes the next redirect instead.
void start_sign_in_once(gantry::App& app, std::string window_label, std::uint16_t port);

// Ends a responder still waiting for its redirect and joins its thread; for the shell's shutdown.
void stop_sign_in();

}  // namespace lirva
