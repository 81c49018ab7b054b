/*
 * Serves built-in web assets for a request path. The path is percent-decoded, stripped of one
 * slash at each end and looked up, falling back to ".html", "/index.html" and the root index.html.
 * The bytes found get a content type from their extension or their leading bytes. HTML pages also
 * get the given content security policy, with their script hashes added to script-src.
 */
#include "gantry/asset_protocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/percent_decode.h"

namespace gantry {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool starts_with_bytes(const std::vector<std::uint8_t>& bytes, std::string_view magic,
                       std::size_t offset = 0) {
    // False when the bytes are too short, so the comparison never reads past their end.
    return bytes.size() >= offset + magic.size() &&
           std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

// Signatures are checked in order, and the first match wins; unknown leading bytes give none.
std::optional<std::string> sniff(const std::vector<std::uint8_t>& b) {
    using namespace std::string_view_literals;
    if (starts_with_bytes(b, "\0asm"sv)) return "application/wasm";
    if (starts_with_bytes(b, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (starts_with_bytes(b, "\xff\xd8\xff"sv)) return "image/jpeg";
    if (starts_with_bytes(b, "GIF87a"sv) || starts_with_bytes(b, "GIF89a"sv)) return "image/gif";
    // A webp file carries one tag at the start and a second at byte 8.
    if (starts_with_bytes(b, "RIFF"sv) && starts_with_bytes(b, "WEBP"sv, 8)) return "image/webp";
    if (starts_with_bytes(b, "wOF2"sv)) return "font/woff2";
    if (starts_with_bytes(b, "wOFF"sv)) return "font/woff";
    if (starts_with_bytes(b, "OTTO"sv)) return "font/otf";
    if (starts_with_bytes(b, "\0\1\0\0"sv)) return "font/ttf";
    if (starts_with_bytes(b, "%PDF-"sv)) return "application/pdf";
    if (starts_with_bytes(b, "PK\3\4"sv)) {
        // A zip with the epub type text at byte 30 is named epub; any other zip stays zip.
        if (starts_with_bytes(b, "mimetypeapplication/epub+zip"sv, 30)) return "application/epub+zip";
        return "application/zip";
    }
    return std::nullopt;
}

std::string_view type_by_extension(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain"},
        {".md", "text/markdown"},
        {".epub", "application/epub+zip"},
        {".pfb", "application/octet-stream"},
        {".webmanifest", "application/manifest+json"},
        {".xml", "application/xml"},
    }};
    for (const auto& [ext, type] : types)
        if (ends_with(path, ext)) return type;
    // Used when no suffix in the table matches.
    return "application/octet-stream";
}

// The order in which a missing path is tried again.
std::vector<std::string> fallbacks(const std::string& path) {
    // For example, "about" tries "about.html", then "about/index.html", then "index.html", so an
    // unknown path ends at the root page.
    return {path + ".html", path + "/index.html", "index.html"};
}

}  // namespace

std::string content_type_for(std::string_view path, const std::vector<std::uint8_t>& bytes) {
    // Text formats are named by extension; binary ones by their first bytes where those are known.
    std::string_view by_name = type_by_extension(path);
    // For example, "app.js" stays text/javascript whatever its bytes are, while "logo.png" holding
    // JPEG bytes becomes image/jpeg.
    if (by_name.starts_with("text/") || by_name == "application/json" || by_name == "image/svg+xml")
        return std::string(by_name);
    if (auto sniffed = sniff(bytes)) return *sniffed;
    return std::string(by_name);
}

// Splits the policy on ';' and each part on spaces; the first word of a part names the directive,
// and empty parts are dropped. For example, "default-src 'self'; script-src https:" with hash h
// gives "default-src 'self'; script-src https: 'self' h".
std::string policy_with_hashes(const std::string& csp, const std::vector<std::string>& script_hashes) {
    std::vector<std::pair<std::string, std::vector<std::string>>> directives;
    std::size_t start = 0;
    // "<=" makes sure the text after the last ';' is read too; an empty policy yields one empty
    // part, which is dropped.
    while (start <= csp.size()) {
        std::size_t end = csp.find(';', start);
        if (end == std::string::npos) end = csp.size();
        std::string_view part(csp.data() + start, end - start);
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < part.size()) {
            while (i < part.size() && part[i] == ' ') ++i;
            std::size_t j = i;
            while (j < part.size() && part[j] != ' ') ++j;
            if (j > i) words.emplace_back(part.substr(i, j - i));
            i = j;
        }
        if (!words.empty()) directives.push_back({words.front(), {words.begin() + 1, words.end()}});
        start = end + 1;
    }
    // Without hashes the policy is only re-spaced; with hashes, script-src is added when missing
    // and gets 'self' unless it already has it.
    if (!script_hashes.empty()) {
        auto it = std::find_if(directives.begin(), directives.end(),
                               [](auto& d) { return d.first == "script-src"; });
        if (it == directives.end()) it = directives.insert(directives.end(), {"script-src", {}});
        if (std::find(it->second.begin(), it->second.end(), "'self'") == it->second.end())
            it->second.push_back("'self'");
        it->second.insert(it->second.end(), script_hashes.begin(), script_hashes.end());
    }
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : sources) out += " " + s;
    }
    return out;
}

std::optional<AssetResponse> serve_asset(const Assets& assets, std::string_view request_path,
                                         const std::string& csp, const DebugLog& log) {
    std::string path = base::percent_decode(request_path);
    // "/" becomes empty here and then index.html.
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";

    std::string found = path;
    auto bytes = assets.get("/" + found);
    if (!bytes) {
        for (const auto& next : fallbacks(path)) {
            // Each fallback is logged before it is tried.
            if (log) log("Asset `" + path + "` not found; fallback to " + next);
            found = next;
            if ((bytes = assets.get("/" + found))) break;
        }
    }
    if (!bytes) return std::nullopt;

    // The path records the name actually found, so the content type and the policy follow the
    // fallback's name.
    AssetResponse response{"/" + found, std::move(*bytes), {}, {}};
    response.content_type = content_type_for(response.path, response.bytes);
    // Only paths ending in ".html" get a policy.
    if (ends_with(response.path, ".html"))
        response.csp = policy_with_hashes(csp, assets.csp_hashes(response.path));
    return response;
}

}  // namespace gantry
