#pragma once
#include <vector>

#include "asset_tree.h"
#include "source_writer.h"

namespace embed_assets {

// Compresses every file on `jobs` threads; the result keeps the input's order. Throws the first failure.
std::vector<StoredFile> compress_all(const std::vector<SourceFile>& files, unsigned jobs);

}  // namespace embed_assets
