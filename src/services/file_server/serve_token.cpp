/*
 * Holds the loopback file server's per-run token in a caller-owned guarded slot. serve_token fills
 * the slot once with 32 hexadecimal digits made from 16 random bytes and returns that same text
 * afterwards. token_matches compares a request's text against it.
 */
#include "services/file_server/serve_token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "base/panic.h"

namespace lirva::services {
namespace {

constexpr std::size_t kTokenBytes = 16;

std::string random_hex() {
    std::array<unsigned char, kTokenBytes> bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        base::panic("the system's random source gave no bytes for the file server's token");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        // Each byte gives two digits, high nibble first: 0xA7 becomes "a7".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

}  // namespace

std::string serve_token(TokenSlot& slot) {
    {
        auto token = slot.lock();
        if (!token) return {};
        if (!(*token)->empty()) return **token;
    }
    // Made outside the lock, so a failing random source cannot break the slot for good.
    std::string fresh = random_hex();
    auto token = slot.lock();
    if (!token) return {};
    // Two threads may both have made fresh text; whichever stores first wins, the other's is
    // dropped, and both return the stored token.
    if ((*token)->empty()) **token = std::move(fresh);
    return **token;
}

bool token_matches(std::string_view given, std::string_view token) {
    if (token.empty() || given.size() != token.size()) return false;
    return CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace lirva::services
