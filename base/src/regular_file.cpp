#include "base/regular_file.h"

namespace base {

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    auto read = read_regular_file(path, limit);
    if (!read || !read->whole) return std::nullopt;
    return std::move(read->bytes);
}

}  // namespace base
