#pragma once
// The folders behind the page's numbered base directories.
#include <cstdint>
#include <string>

#include "gantry/app.h"

namespace gantry::modules {

// 1 audio, 2 cache, 3 config, 4 data, 5 local data, 6 documents, 7 downloads, 8 pictures, 9 public,
// 10 videos, 12 temporary, 13 app config, 14 app data, 15 app local data, 16 app cache, 17 app log,
// 18 desktop, 21 home, 22 runtime, 23 templates. Others (resources, executables, fonts) fail with
// "unknown path", as does a folder the system does not define.
base::Result<std::string> base_directory(const App& app, std::uint32_t directory);

}  // namespace gantry::modules
