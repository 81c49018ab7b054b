/*
 * Produces what the asset tests compare against: every file under a directory read straight from
 * disk, and CSP script hashes computed with OpenSSL over line-feed text. Both are built
 * independently of the embedding tool.
 */
#include "tree_reading.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>

namespace lirva::definition::test_support {
namespace {

Bytes read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // istreambuf_iterator copies every byte unformatted. A file that cannot be opened reads as
    // empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two passes, as the rule is worded, rather than one scan as the tool does it.
std::string line_feed_text(const Bytes& bytes) {
    std::string text(bytes.begin(), bytes.end());
    // Each CRLF loses its CR, and the search resumes at the LF now in that spot. For example,
    // "a\r\r\nb" becomes "a\r\nb", and the pass below then gives "a\n\nb".
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    for (auto& c : text) c = c == '\r' ? '\n' : c;
    return text;
}

}  // namespace

std::map<std::string, Bytes> read_page_tree(const std::filesystem::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            // The key is "/" plus the relative path with forward slashes, so Windows separators
            // never reach it. The std::map keeps keys in byte order.
            files["/" + entry.path().lexically_relative(root).generic_string()] = read_file(entry.path());
        }
    }
    return files;
}

std::string expected_script_hash(const Bytes& text) {
    std::string lf = line_feed_text(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(lf.data(), lf.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char encoded[64] = {};
    // SHA-256 gives 32 bytes, which base64 encodes as 44 characters. That output plus its closing
    // NUL fits in the 64-byte buffer.
    int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(written)) +
           "'";
}

}  // namespace lirva::definition::test_support
