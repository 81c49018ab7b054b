#pragma once
// What the tests compare the embedded tables with: the files on disk, read independently of the tool.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lirva::definition::test_support {

using Bytes = std::vector<std::uint8_t>;

// Every regular file below root by its page path ("/" + relative path), in byte order.
std::map<std::string, Bytes> read_page_tree(const std::filesystem::path& root);

// "'sha256-…'" over the text with CRLF, then lone CR, turned into LF.
std::string expected_script_hash(const Bytes& text);

}  // namespace lirva::definition::test_support
