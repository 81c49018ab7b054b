/*
 * Drives the minisign command-line tool through the shell to make a key pair and signatures in the
 * test's folder, and gives them back as base64 of the whole file, the form the updater reads. The
 * constructor must run first because it makes key.sec and key.pub, which public_key and sign then
 * read. Each sign call writes the same file.minisig, so each signature replaces the one before and
 * is read back at once.
 */
#include "minisign_tool.h"

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gantry::testing {
namespace {

// Output is discarded and stdin is /dev/null, so the tool cannot stop at a prompt; a non-zero exit
// throws with the command text.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

std::string base64_of(const std::string& bytes) {
    // The encoded length libsodium reports counts a closing NUL; for 3 bytes it is 5, and the
    // resize below trims the result to the 4 characters.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_whole(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

MinisignTool::MinisignTool(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    // -W makes the secret key without a password, so signing needs no input; -f lets the files be
    // written again.
    run("minisign -G -W -f -p " + quoted(folder_ / "key.pub") + " -s " + quoted(folder_ / "key.sec"));
}

std::string MinisignTool::public_key() const { return base64_of(read_whole(folder_ / "key.pub")); }

std::string MinisignTool::sign(const std::filesystem::path& file, bool legacy) const {
    const auto sig = folder_ / "file.minisig";
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(folder_ / "key.sec") + " -m " +
        quoted(file) + " -x " + quoted(sig) + " -t 'release build'");
    return base64_of(read_whole(sig));
}

}  // namespace gantry::testing
