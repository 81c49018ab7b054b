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

struct FilePart {
    std::uint64_t bytes;  // moved into the socket
    bool socket_full;     // nothing moved because the socket had no room; else 0 bytes is the file's end
};

// Copies to the socket what it takes now of up to `count` bytes of the file from `offset`, without
// waiting: the socket's writes must not block (make_writes_non_blocking). Fails at a read or write
// error. The file's own position is left alone.
base::Result<FilePart> send_file_part(const Socket& socket, const File& file, std::uint64_t offset,
                                      std::uint64_t count);

}  // namespace lirva::platform
