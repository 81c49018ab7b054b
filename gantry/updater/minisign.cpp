/*
 * Parses minisign public keys and signatures from the base64 text of the whole file and checks
 * Ed25519 signatures with libsodium. Each parse decodes the outer base64 into text, splits it into
 * lines and decodes the second line as a fixed-size record: the algorithm in bytes 0–1, the key id
 * in bytes 2–9, and the key or signature from byte 10. A signature also needs a third line
 * starting with the trusted-comment prefix and a fourth line holding the global signature.
 * Verification compares key ids, then checks the signature over the file or its BLAKE2b-512 hash,
 * then checks the global signature; FileHasher builds that hash piece by piece.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/panic.h"
#include "base64_text.h"

namespace gantry::updater {
namespace {

constexpr std::string_view kInvalid = "Invalid encoding in minisign data";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        // Strips a trailing carriage return, so CRLF files split the same way as LF files. A final
        // newline ends the loop without adding an empty last line: "a\n" gives just "a".
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// One base64 line of the file, which must decode to exactly `size` bytes.
base::Result<std::vector<std::uint8_t>> binary_line(std::string_view line, std::size_t size) {
    auto bytes = decode_base64(line);
    // A failed decode and a wrong length give the same generic message.
    if (!bytes || bytes->size() != size) return base::fail(std::string(kInvalid));
    return bytes;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::uint8_t* from) {
    std::memcpy(out.data(), from, N);
}

base::Result<void> check_global(const MinisignKey& key, const MinisignSignature& sig) {
    // The global signature covers the 64 signature bytes followed by the trusted comment text,
    // which ties the comment to this signature.
    std::vector<std::uint8_t> signed_part(sig.signature.begin(), sig.signature.end());
    signed_part.insert(signed_part.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), signed_part.data(), signed_part.size(),
                                    key.key.data()) != 0)
        return base::fail("The signature verification failed");
    return {};
}

base::Result<void> check_signed(const MinisignKey& key, const MinisignSignature& sig,
                                std::span<const std::uint8_t> message) {
    // Key ids are compared before any cryptographic check, so signing with a different key gets
    // its own message.
    if (sig.key_id != key.id)
        return base::fail("The signature was created with a different key than the one provided");
    if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data()) !=
        0)
        return base::fail("The signature verification failed");
    return check_global(key, sig);
}

}  // namespace

base::Result<MinisignKey> MinisignKey::parse(std::string_view base64_file) {
    auto text = decode_base64_text(base64_file, "public key");
    if (!text) return tl::unexpected(text.error());
    const auto lines = lines_of(*text);
    if (lines.size() < 2) return base::fail(std::string(kInvalid));
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the public key.
    auto bytes = binary_line(lines[1], 42);
    if (!bytes) return tl::unexpected(bytes.error());
    // Keys are only ever Ed25519; other bytes here mean this is no key, not another kind of one.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return base::fail(std::string(kInvalid));
    MinisignKey key;
    copy_into(key.id, bytes->data() + 2);
    copy_into(key.key, bytes->data() + 10);
    return key;
}

base::Result<MinisignSignature> MinisignSignature::parse(std::string_view base64_file) {
    auto text = decode_base64_text(base64_file, "signature");
    if (!text) return tl::unexpected(text.error());
    const auto lines = lines_of(*text);
    if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) return base::fail(std::string(kInvalid));
    // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    auto bytes = binary_line(lines[1], 74);
    if (!bytes) return tl::unexpected(bytes.error());
    auto global = binary_line(lines[3], 64);
    if (!global) return tl::unexpected(global.error());
    // Any algorithm tag other than "ED" or "Ed" is rejected.
    const char algorithm[2] = {static_cast<char>((*bytes)[0]), static_cast<char>((*bytes)[1])};
    MinisignSignature sig;
    if (std::string_view(algorithm, 2) == "ED")
        sig.prehashed = true;
    else if (std::string_view(algorithm, 2) == "Ed")
        sig.prehashed = false;
    else
        return base::fail("Unexpected signature algorithm");
    copy_into(sig.key_id, bytes->data() + 2);
    copy_into(sig.signature, bytes->data() + 10);
    // Only the text after the prefix is kept, and that text is what check_global signs over.
    sig.trusted_comment = lines[2].substr(kTrustedPrefix.size());
    copy_into(sig.global_signature, global->data());
    return sig;
}

base::Result<void> verify_prehashed(const MinisignKey& key, const MinisignSignature& sig,
                                    const Blake2b512& hash) {
    // A plain signature covers the file, not its hash, so it is refused here instead of being
    // checked against the wrong data.
    if (!sig.prehashed) return base::fail("Unexpected signature algorithm");
    return check_signed(key, sig, hash);
}

base::Result<void> verify_file(const MinisignKey& key, const MinisignSignature& sig,
                               std::span<const std::uint8_t> file) {
    // A plain signature is checked directly over the file bytes; a prehashed one hashes the whole
    // file first.
    if (!sig.prehashed) return check_signed(key, sig, file);
    FileHasher hasher;
    hasher.update(file);
    return verify_prehashed(key, sig, hasher.finish());
}

FileHasher::FileHasher() {
    // sodium_init has to succeed before libsodium is used, and failure here stops the program.
    // libsodium allows the call to repeat for each hasher.
    if (sodium_init() < 0) base::panic("the cryptography library could not start");
    // No key and a 64-byte output give unkeyed BLAKE2b-512, which matches the size of Blake2b512.
    crypto_generichash_init(&state_, nullptr, 0, 64);
}

void FileHasher::update(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

Blake2b512 FileHasher::finish() {
    Blake2b512 hash{};
    // Writes the digest into a zeroed array whose size matches the output length set in the
    // constructor.
    crypto_generichash_final(&state_, hash.data(), hash.size());
    return hash;
}

}  // namespace gantry::updater
