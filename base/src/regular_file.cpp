#include "regular_file_reading.h"

#include <string>

namespace base {

Result<FileText> read_up_to(std::size_t limit, const ReadSome& read_some) {
    // One byte past the limit tells a file that ends exactly there from a longer one.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        auto n = read_some(bytes.data() + got, bytes.size() - got);
        if (!n) return tl::unexpected(n.error());
        if (*n == 0) break;
        got += *n;
    }
    const bool whole = got <= limit;
    bytes.resize(whole ? got : limit);
    return FileText{std::move(bytes), whole};
}

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    auto read = read_regular_file(path, limit);
    if (!read || !read->whole) return std::nullopt;
    return std::move(read->bytes);
}

}  // namespace base
