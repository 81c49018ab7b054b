#pragma once
#include <string>

namespace lirva {

// Starts the loopback file server once per process, with its token made first; later calls do nothing.
void start_file_server_once(const std::string& page_origin);

// Stops the server and joins its threads; for the shell's shutdown.
void stop_file_server();

// The address the page appends a percent-encoded path to, with this run's token and the port the
// server really bound.
std::string file_server_base();

}  // namespace lirva
