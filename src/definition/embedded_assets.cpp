/*
 * Serves the compiled-in page files to the framework. Lookups binary-search the path-sorted table,
 * and each hit is Brotli-decoded into a new buffer of the recorded size. Every HTML path gets the
 * same unchanged script hashes.
 */
#include "definition/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "base/panic.h"

namespace lirva::definition {
namespace {

// The stored bytes were made by our own build, so a stream that does not decode to the recorded
// length means a damaged executable, not a missing file.
std::vector<std::uint8_t> decompress(const EmbeddedFile& file) {
    // The buffer holds exactly the recorded length, so a stream that decodes longer does not
    // report success, and a shorter one fails the size check.
    std::vector<std::uint8_t> bytes(file.size);
    // decoded goes in as the buffer's capacity and comes back as the number of bytes actually
    // written.
    std::size_t decoded = bytes.size();
    auto result =
        BrotliDecoderDecompress(file.stored.size(), reinterpret_cast<const std::uint8_t*>(file.stored.data()),
                                &decoded, bytes.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
        base::panic("embedded page file " + std::string(file.path) + " is damaged");
    }
    return bytes;
}

}  // namespace

const EmbeddedFile* EmbeddedAssets::find(std::string_view path) const {
    // string_view's < compares bytes the way memcmp does, which matches the table's byte order
    // that lower_bound relies on.
    auto it =
        std::lower_bound(data_.files.begin(), data_.files.end(), path,
                         [](const EmbeddedFile& file, std::string_view key) { return file.path < key; });
    // lower_bound stops at the first entry that is not less than the path, so an exact match must
    // still be tested: "/index" lands on "/index.html" and yields null.
    return it != data_.files.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view path) const {
    const EmbeddedFile* file = find(path);
    if (!file) return std::nullopt;
    // Nothing is cached, so every get decodes the file again.
    return decompress(*file);
}

std::vector<std::string> EmbeddedAssets::paths() const {
    std::vector<std::string> paths;
    paths.reserve(data_.files.size());
    for (const auto& file : data_.files) paths.emplace_back(file.path);
    return paths;
}

std::vector<std::string> EmbeddedAssets::csp_hashes(std::string_view) const {
    return {data_.script_hashes.begin(), data_.script_hashes.end()};
}

std::shared_ptr<const gantry::Assets> embedded_assets() {
    return std::make_shared<const EmbeddedAssets>(dist_asset_data());
}

}  // namespace lirva::definition
