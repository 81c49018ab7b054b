/*
 * Checks that minisign keys and signatures made by the real minisign tool, through MinisignTool,
 * parse and verify, and that altered or malformed ones are refused with a fixed message. The
 * fixture makes a fresh key pair and a 5019-byte file (19 bytes of text plus 5000 'x'). Its
 * verify() parses the key, then the signature, then checks the bytes, and returns the first
 * failure. edit_line builds the altered signatures: it decodes the base64 file, changes one line
 * and encodes the file again.
 */
#include "minisign.h"

#include <gtest/gtest.h>

#include "minisign_tool.h"
#include "temp_folder.h"

namespace gantry::updater {
namespace {

using gantry::testing::base64_of;
using gantry::testing::MinisignTool;

// Views the string's bytes without copying, so the span is valid only while s lives; in the
// streamed-hash test the substr temporary lasts until update returns.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Base64 never decodes to more bytes than it has characters, so b64.size() is room enough; the
// result is then cut to the n bytes written.
std::string decoded(const std::string& b64) {
    std::string out(b64.size(), '\0');
    std::size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(),
                      nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(n);
    return out;
}

// Rewrites one line of a signature file: `edit` gets the line's decoded bytes (or its text for the
// trusted comment, line 2).
template <class Edit>
std::string edit_line(const std::string& sig_b64, std::size_t index, Edit edit) {
    std::string file = decoded(sig_b64);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text ended by '\n' becomes a line, and the rebuilt file below ends every line with
    // '\n'.
    for (std::size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(file.substr(start, end - start));
    // The trusted comment is plain text, not base64, so it is edited as it stands.
    if (index == 2)
        edit(lines[2]);
    else {
        std::string raw = decoded(lines[index]);
        edit(raw);
        lines[index] = base64_of(raw);
    }
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return base64_of(out);
}

class Minisign : public ::testing::Test {
  protected:
    lirva::testing::TempFolder temp;
    MinisignTool tool{temp.path() / "maker"};
    std::string content = "MZ installer bytes\n" + std::string(5000, 'x');
    std::filesystem::path file = temp.write("setup.exe", content);

    // Key, signature and file are checked in that order, so a bad key hides a bad signature.
    base::Result<void> verify(const std::string& sig_b64, const std::string& data) const {
        auto key = MinisignKey::parse(tool.public_key());
        if (!key) return tl::unexpected(key.error());
        auto sig = MinisignSignature::parse(sig_b64);
        if (!sig) return tl::unexpected(sig.error());
        return verify_file(*key, *sig, bytes_of(data));
    }
};

TEST_F(Minisign, BothFormsOfTheToolVerify) {
    // Per the tool's header, false signs the hash ("ED") and true signs the file itself ("Ed"), so
    // prehashed must be the opposite of legacy.
    for (bool legacy : {false, true}) {
        const auto sig_b64 = tool.sign(file, legacy);
        auto sig = MinisignSignature::parse(sig_b64);
        ASSERT_TRUE(sig);
        EXPECT_EQ(sig->prehashed, !legacy);
        // "release build" is the -t text that MinisignTool::sign passes.
        EXPECT_EQ(sig->trusted_comment, "release build");
        EXPECT_TRUE(verify(sig_b64, content)) << legacy;
    }
}

// 777-byte pieces split 5019 bytes into six whole pieces and a last piece of 357 bytes, so the
// hasher must give the same digest over uneven pieces.
TEST_F(Minisign, StreamedHashVerifiesLikeTheWholeFile) {
    const auto sig = MinisignSignature::parse(tool.sign(file));
    const auto key = MinisignKey::parse(tool.public_key());
    FileHasher hasher;
    for (std::size_t at = 0; at < content.size(); at += 777) hasher.update(bytes_of(content.substr(at, 777)));
    EXPECT_TRUE(verify_prehashed(*key, *sig, hasher.finish()));
}

TEST_F(Minisign, TamperingIsRefused) {
    for (bool legacy : {false, true}) {
        const auto sig = tool.sign(file, legacy);
        std::string flipped = content;
        // Flipping the low bit of one byte of the data must fail verification.
        flipped[3] ^= 1;
        EXPECT_EQ(verify(sig, flipped).error().message, "The signature verification failed");
        // Byte 40 of the decoded signature line lies past the two algorithm bytes and the key id,
        // so the key still matches but the signature does not.
        const auto bad_sig = edit_line(sig, 1, [](std::string& raw) { raw[40] ^= 1; });
        EXPECT_EQ(verify(bad_sig, content).error().message, "The signature verification failed");
        // The trusted comment is covered by the global signature, so changing its last character
        // also fails verification.
        const auto bad_comment = edit_line(sig, 2, [](std::string& text) { text.back() ^= 1; });
        EXPECT_EQ(verify(bad_comment, content).error().message, "The signature verification failed");
    }
}

TEST_F(Minisign, AnotherKeyIsNamedAsSuch) {
    MinisignTool other(temp.path() / "other");
    EXPECT_EQ(verify(other.sign(file), content).error().message,
              "The signature was created with a different key than the one provided");
}

TEST_F(Minisign, MalformedDataIsRefusedWithItsText) {
    const auto sig = tool.sign(file);
    // The second byte of the algorithm name becomes 'X', naming neither "Ed" nor "ED".
    const auto other_algorithm = edit_line(sig, 1, [](std::string& raw) { raw[1] = 'X'; });
    // Dropping one byte from the global signature line leaves it the wrong length.
    const auto short_line = edit_line(sig, 3, [](std::string& raw) { raw.pop_back(); });
    const struct {
        std::string sig;
        std::string text;
    } cases[] = {
        {other_algorithm, "Unexpected signature algorithm"},
        {short_line, "Invalid encoding in minisign data"},
        {base64_of("untrusted comment: only one line\n"), "Invalid encoding in minisign data"},
        {base64_of("\xff\xfe\n"), "The signature does not decode to text"},
        {"not base64!", "Invalid base64 text at offset 3."},
    };
    for (const auto& c : cases) EXPECT_EQ(verify(c.sig, content).error().message, c.text) << c.text;
    // A key names no algorithm but "Ed"; one naming another, even a signature's "ED", is no key.
    for (char second : {'D', 'X'}) {
        const auto key = edit_line(tool.public_key(), 1, [&](std::string& raw) { raw[1] = second; });
        EXPECT_EQ(MinisignKey::parse(key).error().message, "Invalid encoding in minisign data") << second;
    }
    // "AAAA" decodes to only three bytes, far too few for a key line.
    EXPECT_EQ(MinisignKey::parse(base64_of("untrusted comment: k\nAAAA\n")).error().message,
              "Invalid encoding in minisign data");
}

}  // namespace
}  // namespace gantry::updater
