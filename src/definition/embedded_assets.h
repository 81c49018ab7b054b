#pragma once
// The page's files as the framework reads them: compiled in, Brotli-compressed, looked up by path.
#include <memory>

#include "definition/embedded_asset_data.h"
#include "gantry/assets.h"

namespace lirva::definition {

class EmbeddedAssets final : public gantry::Assets {
  public:
    explicit EmbeddedAssets(AssetData data) : data_(data) {}

    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override;
    std::vector<std::string> paths() const override;
    // The page keeps all its script in files, so every HTML file gets the same list: the hashes of
    // those files and no inline-script hash.
    std::vector<std::string> csp_hashes(std::string_view html_path) const override;

  private:
    const EmbeddedFile* find(std::string_view path) const;

    AssetData data_;
};

// The table of dist/, as the start function hands it to app_definition.
std::shared_ptr<const gantry::Assets> embedded_assets();

}  // namespace lirva::definition
