/*
 * Parses the JSON release manifest into a ReleaseManifest and picks the installer entry for this
 * platform. parse requires a string `version` that Version::parse accepts, and it keeps `notes`
 * and `pub_date` only when they are strings. It then reads either a `platforms` object of url and
 * signature entries or, when that key is absent, a url and signature at the top level into
 * `single`. entry_for serves `single` for any key, and otherwise the first listed key that is
 * present in `platforms`. Fields are read in a fixed order, and the first error met is the one
 * returned.
 */
#include "manifest.h"

#include <nlohmann/json.hpp>

namespace gantry::updater {
namespace {

using Json = nlohmann::json;

base::Result<std::string> text_field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return base::fail(std::string("missing field `") + key + "`");
    if (!it->is_string()) return base::fail(std::string("invalid type for `") + key + "`, expected a string");
    return it->get<std::string>();
}

// A missing or non-string value gives no value rather than an error, so a numeric `notes` is
// dropped without complaint.
std::optional<std::string> optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

base::Result<PlatformEntry> entry_of(const Json& object) {
    if (!object.is_object()) return base::fail("invalid type for a platform entry, expected an object");
    auto url = text_field(object, "url");
    if (!url) return tl::unexpected(url.error());
    auto signature = text_field(object, "signature");
    if (!signature) return tl::unexpected(signature.error());
    return PlatformEntry{std::move(*url), std::move(*signature)};
}

// Whether the `platforms` key is present alone decides the form. An empty object there parses, but
// it leaves both `platforms` and `single` empty, so entry_for then fails for any keys.
base::Result<void> read_platforms(ReleaseManifest& manifest, const Json& root) {
    if (auto platforms = root.find("platforms"); platforms != root.end()) {
        if (!platforms->is_object()) return base::fail("invalid type for `platforms`, expected an object");
        for (const auto& [key, value] : platforms->items()) {
            auto entry = entry_of(value);
            if (!entry) return tl::unexpected(entry.error());
            manifest.platforms.emplace(key, std::move(*entry));
        }
        return {};
    }
    auto single = entry_of(root);
    if (!single) return tl::unexpected(single.error());
    manifest.single = std::move(*single);
    return {};
}

}  // namespace

base::Result<ReleaseManifest> ReleaseManifest::parse(std::string_view json) {
    Json root;
    try {
        root = Json::parse(json);
    } catch (const Json::exception& e) {
        // Malformed JSON is reported with the library's own message.
        return base::fail(e.what());
    }
    if (!root.is_object()) return base::fail("invalid type for the release manifest, expected an object");
    ReleaseManifest manifest;
    auto version_text = text_field(root, "version");
    if (!version_text) return tl::unexpected(version_text.error());
    auto version = Version::parse(*version_text);
    if (!version) return tl::unexpected(version.error());
    manifest.version_text = std::move(*version_text);
    manifest.version = std::move(*version);
    manifest.notes = optional_text(root, "notes");
    manifest.pub_date = optional_text(root, "pub_date");
    if (auto read = read_platforms(manifest, root); !read) return tl::unexpected(read.error());
    return manifest;
}

base::Result<PlatformEntry> ReleaseManifest::entry_for(const std::vector<std::string>& keys) const {
    if (single) return *single;
    for (const auto& key : keys)
        if (auto it = platforms.find(key); it != platforms.end()) return it->second;
    std::string tried;
    // Builds a quoted, comma-separated list. For the keys linux-x86_64-deb and linux-x86_64 it
    // gives "linux-x86_64-deb", "linux-x86_64"; an empty key list gives `[]`.
    for (const auto& key : keys) tried += (tried.empty() ? "\"" : ", \"") + key + "\"";
    return base::fail("None of the fallback platforms `[" + tried +
                      "]` were found in the response `platforms` object");
}

}  // namespace gantry::updater
