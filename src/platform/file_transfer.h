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

// Copies up to `count` bytes of the file, from `offset`, into the socket and answers how many moved (0
// when the file ends at `offset`). It waits while the socket's buffer is full, up to the socket's send
// stall (set_send_stall), and answers what moved by then; it fails when nothing moved in that time, or
// at a read or write error. The file's own position is left alone.
base::Result<std::uint64_t> send_file_part(const Socket& socket, const File& file, std::uint64_t offset,
                                           std::uint64_t count);

}  // namespace lirva::platform
