#pragma once
// Reading a file for the loopback server: opening only regular files, and streaming one into a socket
// with constant memory whatever its size.
#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "platform/system_handle.h"

namespace lirva::platform {

struct OpenedFile {
    File file;
    std::uint64_t size;  // taken from the open file
};

// Opens for reading, letting other programs read, write and delete it meanwhile; fails unless the
// opened object is a regular file. Devices and FIFOs are not opened at all (and one swapped in
// meanwhile cannot block the open). Links are followed; a relative path is taken from the current
// directory.
base::Result<OpenedFile> open_regular_file(const std::filesystem::path& path);

// Copies the file from its first byte to its end into the socket, in one pass, without cutting or
// padding to any announced size. Fails at the first read or write error.
base::Result<void> send_file(const Socket& socket, const File& file);

}  // namespace lirva::platform
