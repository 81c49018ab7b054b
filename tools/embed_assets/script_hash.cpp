/*
 * Computes Content-Security-Policy hash sources for scripts. The line ends of the text are
 * normalised, the result is hashed with SHA-256 through EVP, and the digest is base64 encoded
 * between "'sha256-" and "'". is_script decides by name which files get a hash.
 */
#include "script_hash.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace embed_assets {
namespace {

std::array<unsigned char, 32> sha256(const std::vector<std::uint8_t>& data) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    // A digest length other than 32 bytes counts as a failure as well.
    if (!EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) ||
        length != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

std::string base64(const std::array<unsigned char, 32>& bytes) {
    // EVP_EncodeBlock writes a terminating NUL after the text.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    // Resizing to the returned count drops the NUL. For a 32-byte digest the count is 44, ending
    // in one '='.
    text.resize(static_cast<std::size_t>(written));
    return text;
}

}  // namespace

bool is_script(std::string_view path) { return path.ends_with(".js") || path.ends_with(".mjs"); }

std::vector<std::uint8_t> normalise_line_ends(const std::vector<std::uint8_t>& text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        // A CR followed by LF is consumed as one line end, so a CR LF pair becomes a single LF
        // while two CRs in a row become two LFs.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

std::string script_hash_source(const std::vector<std::uint8_t>& text) {
    return "'sha256-" + base64(sha256(normalise_line_ends(text))) + "'";
}

}  // namespace embed_assets
