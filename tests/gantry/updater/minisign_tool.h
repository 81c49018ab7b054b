#pragma once
// Keys and signatures made with Debian's minisign tool in a folder of the test's own, given as the
// updater reads them: base64 of the whole key or signature file.
#include <filesystem>
#include <string>

namespace gantry::testing {

std::string base64_of(const std::string& bytes);
std::string read_whole(const std::filesystem::path& path);
void write_whole(const std::filesystem::path& path, const std::string& bytes);

class MinisignTool {
  public:
    // A fresh key pair without a password in `folder`.
    explicit MinisignTool(std::filesystem::path folder);
    std::string public_key() const;  // base64 of the .pub file
    // Signs `file`; legacy signs the file itself ("Ed") instead of its hash ("ED").
    std::string sign(const std::filesystem::path& file, bool legacy = false) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace gantry::testing
