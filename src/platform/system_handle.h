#pragma once
// The platform layer's two kinds of handle. Callers above it only move them around; the platform's
// own files read the system's value (a descriptor here; a HANDLE or a SOCKET on Windows).
#include "base/unique_handle.h"

namespace lirva::platform {

void close_file(base::NativeHandle native);
void close_socket(base::NativeHandle native);

// An open file or folder.
using File = base::UniqueHandle<close_file>;
// A TCP socket, or one end of a connected pair.
using Socket = base::UniqueHandle<close_socket>;

}  // namespace lirva::platform
