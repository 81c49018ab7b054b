#pragma once
// What reading a regular file shares between the systems: only opening it and one read differ.
#include <cstddef>
#include <functional>

#include "base/regular_file.h"

namespace base {

// Reads at most `room` bytes into `into`; 0 at the file's end.
using ReadSome = std::function<Result<std::size_t>(char* into, std::size_t room)>;

// Reads through read_some until the file ends or one byte past `limit` has come.
Result<FileText> read_up_to(std::size_t limit, const ReadSome& read_some);

}  // namespace base
