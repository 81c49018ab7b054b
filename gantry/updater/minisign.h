#pragma once
// minisign public keys and signatures, given as the base64 text of the whole key or signature file,
// checked with libsodium's Ed25519 and BLAKE2b.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace gantry::updater {

using KeyId = std::array<std::uint8_t, 8>;
using Blake2b512 = std::array<std::uint8_t, 64>;

struct MinisignKey {
    KeyId id{};
    std::array<std::uint8_t, 32> key{};

    static base::Result<MinisignKey> parse(std::string_view base64_file);
};

struct MinisignSignature {
    // "ED" signs the BLAKE2b-512 hash of the file; the older "Ed" signs the file itself.
    bool prehashed = true;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};

    static base::Result<MinisignSignature> parse(std::string_view base64_file);
};

// Checks a prehashed signature against the file's hash, with the trusted comment's global signature.
base::Result<void> verify_prehashed(const MinisignKey& key, const MinisignSignature& sig,
                                    const Blake2b512& hash);
// Checks a signature of either form against the whole file.
base::Result<void> verify_file(const MinisignKey& key, const MinisignSignature& sig,
                               std::span<const std::uint8_t> file);

// Incremental BLAKE2b-512 for a file that arrives in pieces.
class FileHasher {
  public:
    FileHasher();
    void update(std::span<const std::uint8_t> bytes);
    Blake2b512 finish();

  private:
    crypto_generichash_state state_;
};

}  // namespace gantry::updater
