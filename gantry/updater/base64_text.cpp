/*
 * Decodes padded standard base64 through libsodium and, for text, also checks that the decoded
 * bytes are well-formed UTF-8.
 */
#include "base64_text.h"

#include <sodium.h>

namespace gantry::updater {
namespace {

// Whether bytes are well-formed UTF-8: no stray continuation, no overlong form, no surrogate.
bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Sequence length from the lead byte; a continuation byte or a byte of 0xF8 and above
        // gives 0 and fails.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // For lead 0xC3 (n 2) the mask 0x7F >> 2 is 0x1F and leaves 0x03; a next byte 0xA9 makes
        // (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t code = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t >> 6) != 2) return false;
            code = (code << 6) | (t & 0x3F);
        }
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // The least code per length rejects overlong forms: 0xC0 0x80 yields 0, which is below
        // 0x80.
        if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (sodium_init() < 0) return base::fail("the cryptography library could not start");
    // Room for each 4 characters as 3 bytes plus slack, so 8 characters get 9 bytes, trimmed to
    // the decoded length below.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    const int status = sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr,
                                         &length, &end, sodium_base64_VARIANT_ORIGINAL);
    // Stopping before the end also fails, so trailing characters are refused; the offset is where
    // decoding stopped.
    if (status != 0 || end != text.data() + text.size()) {
        const std::size_t offset = end ? static_cast<std::size_t>(end - text.data()) : 0;
        return base::fail("Invalid base64 text at offset " + std::to_string(offset) + ".");
    }
    bytes.resize(length);
    return bytes;
}

base::Result<std::string> decode_base64_text(std::string_view text, std::string_view what) {
    auto bytes = decode_base64(text);
    if (!bytes) return tl::unexpected(bytes.error());
    std::string decoded(bytes->begin(), bytes->end());
    if (!is_utf8(decoded)) return base::fail("The " + std::string(what) + " does not decode to text");
    return decoded;
}

}  // namespace gantry::updater
