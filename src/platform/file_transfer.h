#pragma once
// Reading a file for the loopback server: opening only regular files, and streaming one into a socket
// with constant memory whatever its size.
#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "base/unique_fd.h"

namespace lirva::platform {

struct OpenedFile {
    base::UniqueFd fd;
    std::uint64_t size;  // taken from the open file
};

// Opens for reading; fails unless the opened object is a regular file. Devices and FIFOs are not
// opened at all (and one swapped in meanwhile cannot block the open). Links are followed; a relative
// path is taken from the current directory.
base::Result<OpenedFile> open_regular_file(const std::filesystem::path& path);

// Copies the file from its current position to its end into the socket, in one pass, without
// cutting or padding to any announced size. Fails at the first read or write error.
base::Result<void> send_file(int socket, int file);

}  // namespace lirva::platform
