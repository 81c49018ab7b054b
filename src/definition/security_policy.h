#pragma once
#include <string>

namespace lirva::definition {

// The page's content security policy as written; the framework adds the script hashes when serving HTML.
std::string page_policy();

}  // namespace lirva::definition
