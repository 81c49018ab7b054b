#pragma once
#include <string>

namespace lirva {

// Starts the loopback file server once per process, with its token made first; later calls do nothing.
void start_file_server_once(const std::string& page_origin);

// The address the page appends a percent-encoded path to, with this run's token.
std::string file_server_base();

}  // namespace lirva
