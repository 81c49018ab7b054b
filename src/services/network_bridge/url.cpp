/*
 * Parses URL text from the page into a WebUrl in a normalised, browser-like form, and resolves
 * Location references against a request's URL. parse_web_url strips the input, finds and
 * lower-cases the scheme, and sends "file" to parse_file, other special schemes and any "//"
 * authority to parse_with_authority, and the rest to parse_hostless. parse_with_authority lets
 * libcurl's URL API split the text. It then rewrites the host itself (compressed IPv6, punycode,
 * dotted IPv4) and percent-encodes path, query and fragment. resolve_reference joins through
 * libcurl and parses the joined text again, so resolved URLs take the same form.
 */
#include "services/network_bridge/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <locale.h>

#include <array>
#include <charconv>
#include <memory>
#include <vector>

#include "services/network_bridge/ascii.h"

namespace lirva::services::bridge {
namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// Spaces are accepted here and percent-encoded when the URL is written, as a browser does.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

tl::unexpected<base::Error> not_a_url() { return base::fail("not a URL"); }

// These schemes ignore the number of slashes before the host, treat backslashes as slashes and use
// the stricter query set.
bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Schemes without a known port, file among them, give nothing, so any port written for them stays
// in the URL.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// Leading and trailing control bytes and blanks go, and so does every tab and line break.
std::string clean_input(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    // For "  a\tb \n" the ends go first, leaving "a\tb", and then the tab goes, leaving "ab".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Position of the colon that ends a scheme, when the text starts with one.
std::optional<std::size_t> scheme_end(std::string_view text) {
    // A scheme is a letter followed by letters, digits, "+", "-" or "."; "urn:isbn:1" gives 3,
    // while "1a:x", "/x" and text with no colon give nothing.
    if (text.empty() || !is_alpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i;
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::nullopt;
}

enum class EncodeSet { Control, Fragment, Query, SpecialQuery, Path };

bool must_encode(unsigned char byte, EncodeSet set) {
    // Every byte outside printable ASCII is encoded whatever the set, so the UTF-8 bytes C3 A9 of
    // "é" become "%C3%A9".
    if (byte < 0x20 || byte > 0x7E) return true;
    switch (set) {
        case EncodeSet::Control:
            return false;
        case EncodeSet::Fragment:
            return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
        case EncodeSet::Query:
            return byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>';
        case EncodeSet::SpecialQuery:
            return must_encode(byte, EncodeSet::Query) || byte == '\'';
        case EncodeSet::Path:
            return must_encode(byte, EncodeSet::Query) || byte == '?' || byte == '`' || byte == '{' ||
                   byte == '}';
    }
    return false;
}

std::string percent_encode(std::string_view raw, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // A "%" is in no set, so text that is already percent-encoded passes through unchanged.
        if (!must_encode(byte, set)) {
            out.push_back(c);
            continue;
        }
        // A space, byte 0x20, becomes "%" then kHex[2] and kHex[0]: "%20".
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return out;
}

// In special URLs a backslash before the query is a slash.
std::string slashes_for_backslashes(std::string_view text) {
    std::string out(text);
    const std::size_t end = out.find_first_of("?#");
    for (std::size_t i = 0; i < out.size() && i < end; ++i) {
        if (out[i] == '\\') out[i] = '/';
    }
    return out;
}

std::string_view skip_slashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return text;
}

// Splits "path?query#fragment" at the first "#" and the first "?" before it.
struct PathParts {
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

// The fragment is cut first, so "a?b#c?d" gives path "a", query "b" and fragment "c?d".
PathParts split_path(std::string_view text) {
    PathParts parts;
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        parts.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        parts.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    parts.path = text;
    return parts;
}

void set_query_and_fragment(WebUrl& url, const PathParts& parts, EncodeSet query_set) {
    // A part that is present but empty, as in "a?", stays set, so its "?" or "#" is written back.
    if (parts.query) url.query = percent_encode(*parts.query, query_set);
    if (parts.fragment) url.fragment = percent_encode(*parts.fragment, EncodeSet::Fragment);
}

// "%2e" stands for "." in a path segment made only of dots, and such a segment is a dot segment; the
// transport's parser removes only literal ones, so they are written plainly first. The path runs from
// `path_start` to the query or fragment.
std::string plain_dot_segments(std::string_view text, std::size_t path_start) {
    const std::size_t path_end = std::min(text.find_first_of("?#", path_start), text.size());
    std::string out(text.substr(0, path_start));
    std::size_t start = path_start;
    while (start <= path_end) {
        const std::size_t slash = std::min(text.find('/', start), path_end);
        const std::string segment = ascii_lower(text.substr(start, slash - start));
        if (segment == "%2e") {
            out += '.';
        } else if (segment == ".%2e" || segment == "%2e." || segment == "%2e%2e") {
            out += "..";
        } else {
            out += text.substr(start, slash - start);
        }
        // Breaking before adding "/" writes exactly as many slashes as the path had.
        if (slash == path_end) break;
        out += '/';
        start = slash + 1;
    }
    out += text.substr(path_end);
    return out;
}

// The number of an IPv4 address part: decimal, octal after a leading "0", hexadecimal after "0x".
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int base = 10;
    // "0x1F" gives 31 in base 16 and "017" gives 15 in base 8; a lone "0x" is 0, and a lone "0"
    // stays decimal.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        base = 16;
        if (part.empty()) return 0;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        base = 8;
    }
    // from_chars also fails on a digit outside the base, so "08" is no number, and it fails on
    // overflow.
    if (part.size() > 16) return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number, base);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return number;
}

std::vector<std::string_view> host_labels(std::string_view host) {
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        // Every dot starts a new label, so "a..b" keeps an empty middle label and "" gives one
        // empty label; at least one label always comes back.
        const std::size_t dot = host.find('.', start);
        labels.push_back(
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // One empty label after a final dot is allowed.
    if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
    return labels;
}

// A host whose last label is a number is an IPv4 address or no host at all.
bool ends_in_number(std::string_view host) {
    const std::string_view last = host_labels(host).back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') && ipv4_number(last);
}

std::optional<std::string> ipv4_text(std::string_view host) {
    const std::vector<std::string_view> labels = host_labels(host);
    // Up to four parts are allowed; the last fills every byte the earlier ones leave.
    if (labels.size() > 4) return std::nullopt;
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const auto number = ipv4_number(labels[i]);
        const bool last = i + 1 == labels.size();
        if (!number || (!last && *number > 255)) return std::nullopt;
        if (last) {
            const std::uint64_t room = std::uint64_t{1} << (8 * (5 - labels.size()));
            if (*number >= room) return std::nullopt;
            address = (address << (8 * (5 - labels.size()))) | *number;
        } else {
            address = (address << 8) | *number;
        }
    }
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::string> url_part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    // Nothing comes back when libcurl has no such part, as for a URL without a query, or cannot
    // give it.
    if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK) return std::nullopt;
    CurlString owned(raw);
    return std::string(owned.get());
}

// libidn2 converts from the locale's character set; the page sends UTF-8 whatever the locale is.
class Utf8ThreadLocale {
  public:
    // uselocale affects only this thread; when newlocale fails, nothing changes and the conversion
    // runs in the current locale.
    Utf8ThreadLocale() : locale_(newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{})) {
        if (locale_ != locale_t{}) previous_ = uselocale(locale_);
    }
    ~Utf8ThreadLocale() {
        if (locale_ == locale_t{}) return;
        // The previous thread locale comes back before the UTF-8 one is freed.
        uselocale(previous_);
        freelocale(locale_);
    }
    Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
    Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

  private:
    locale_t locale_;
    locale_t previous_{};
};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The compressed lower-case form: the longest run of two or more zero pieces becomes "::".
std::optional<std::string> serialise_ipv6(std::string_view bracketed) {
    if (bracketed.size() < 2 || bracketed.front() != '[' || bracketed.back() != ']') return std::nullopt;
    const std::string inner(bracketed.substr(1, bracketed.size() - 2));
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return std::nullopt;
    std::array<unsigned, 8> pieces{};
    for (std::size_t i = 0; i < 8; ++i) pieces[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
    // best_length starts at 1, so only a run of two or more zero pieces is compressed; with the
    // strict ">", the first of two equal runs wins.
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t end = i;
        while (end < 8 && pieces[end] == 0) ++end;
        if (end - i > best_length) best_start = i, best_length = end - i;
        i = end == i ? i + 1 : end;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        // For "[2001:db8:0:0:1:0:0:1]" both zero runs have length 2, the first wins and the text
        // is "[2001:db8::1:0:0:1]"; all zeros give "[::]", since "::" at the start is followed by
        // nothing.
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::array<char, 8> hex{};
        // Four hex digits at most fit the buffer; to_chars writes lower case without leading
        // zeros.
        const auto written = std::to_chars(hex.data(), hex.data() + hex.size(), pieces[i], 16);
        out.append(hex.data(), written.ptr);
        if (i != 7) out += ':';
    }
    return out + "]";
}

std::optional<std::string> host_of(CURLU* handle) {
    auto host = url_part(handle, CURLUPART_HOST);
    if (!host) return std::nullopt;
    // serialise_ipv6 checks and rewrites an IPv6 host; a malformed one fails the whole URL.
    if (host->starts_with("[")) return serialise_ipv6(*host);
    // A non-ASCII host is fetched again as punycode, which needs the UTF-8 locale for its
    // conversion.
    if (!is_ascii(*host)) {
        const Utf8ThreadLocale utf8;
        host = url_part(handle, CURLUPART_HOST, CURLU_PUNYCODE);
        if (!host) return std::nullopt;
    }
    std::string lower = ascii_lower(*host);
    // A host like "foo.1" ends in a number but is no IPv4 address, so it fails the whole URL.
    if (ends_in_number(lower)) return ipv4_text(lower);
    return lower;
}

std::optional<Credentials> credentials_of(CURLU* handle) {
    const auto user = url_part(handle, CURLUPART_USER, CURLU_URLDECODE);
    const auto password = url_part(handle, CURLUPART_PASSWORD, CURLU_URLDECODE);
    if (user.value_or("").empty() && password.value_or("").empty()) return std::nullopt;
    return Credentials{user.value_or(""), password.value_or("")};
}

// A URL with an authority, taken apart by libcurl and written back in the normalised form.
base::Result<WebUrl> parse_with_authority(const std::string& scheme, std::string_view after_slashes) {
    // The path starts after scheme, "://" and authority: for "http" and "h/a" that is 4 + 3 + 1 =
    // 8.
    const std::string full = plain_dot_segments(
        scheme + "://" + std::string(after_slashes),
        scheme.size() + 3 + std::min(after_slashes.find_first_of("/?#"), after_slashes.size()));
    CurlUrl handle(curl_url());
    // An embedded NUL is refused, because c_str would cut the text there.
    if (!handle || full.find('\0') != std::string::npos) return not_a_url();
    if (curl_url_set(handle.get(), CURLUPART_URL, full.c_str(), kParseFlags) != CURLUE_OK) return not_a_url();
    WebUrl url;
    url.scheme = scheme;
    url.host = host_of(handle.get());
    if (!url.host || url.host->empty()) return not_a_url();
    if (const auto port = url_part(handle.get(), CURLUPART_PORT)) {
        unsigned number = 0;
        std::from_chars(port->data(), port->data() + port->size(), number);
        if (number != default_port(scheme)) url.port = static_cast<std::uint16_t>(number);
    }
    url.path = percent_encode(url_part(handle.get(), CURLUPART_PATH).value_or("/"), EncodeSet::Path);
    if (const auto query = url_part(handle.get(), CURLUPART_QUERY)) {
        url.query = percent_encode(*query, is_special(scheme) ? EncodeSet::SpecialQuery : EncodeSet::Query);
    }
    // libcurl forgets an empty fragment; the serialiser keeps its "#".
    const auto fragment = url_part(handle.get(), CURLUPART_FRAGMENT);
    if (fragment || after_slashes.find('#') != std::string_view::npos) {
        url.fragment = percent_encode(fragment.value_or(""), EncodeSet::Fragment);
    }
    url.credentials = credentials_of(handle.get());
    return url;
}

// "file:" URLs are never fetched; they are only written back in error texts.
WebUrl parse_file(std::string_view rest) {
    const std::string cleaned = slashes_for_backslashes(rest);
    std::string_view text = cleaned;
    WebUrl url;
    url.scheme = "file";
    url.host = "";
    // Only "//" introduces a host, so "file:x" gets path "/x" and an empty host.
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
        const std::string host = ascii_lower(text.substr(0, end));
        // "localhost" means no host, as does an empty one.
        if (host != "localhost") url.host = percent_encode(host, EncodeSet::Control);
        text.remove_prefix(end);
    }
    const PathParts parts = split_path(text);
    const std::string path =
        parts.path.starts_with("/") ? std::string(parts.path) : "/" + std::string(parts.path);
    url.path = percent_encode(path, EncodeSet::Path);
    set_query_and_fragment(url, parts, EncodeSet::SpecialQuery);
    return url;
}

// A non-special URL without a host: "mailto:x", "urn:isbn:1", "foo:///p".
WebUrl parse_hostless(std::string scheme, std::string_view rest, bool empty_authority) {
    const PathParts parts = split_path(rest);
    WebUrl url;
    url.scheme = std::move(scheme);
    if (empty_authority) url.host = "";
    // A path not starting with "/" is opaque, so only control and non-ASCII bytes are encoded:
    // "mailto:a b" keeps its space.
    url.path = percent_encode(parts.path, parts.path.starts_with("/") ? EncodeSet::Path : EncodeSet::Control);
    set_query_and_fragment(url, parts, EncodeSet::Query);
    return url;
}

bool starts_empty_authority(std::string_view after_slashes) {
    return after_slashes.empty() || after_slashes[0] == '/' || after_slashes[0] == '?' ||
           after_slashes[0] == '#';
}

}  // namespace

// Nothing comes back for a scheme with no default port when no port was given.
std::optional<std::uint16_t> WebUrl::port_or_default() const { return port ? port : default_port(scheme); }

std::string WebUrl::request_text() const {
    std::string out = scheme + ":";
    // A host, even an empty one, brings back the "//"; the fragment never goes into the request
    // text.
    if (host) {
        out += "//" + *host;
        if (port) out += ":" + std::to_string(*port);
    }
    out += path;
    if (query) out += "?" + *query;
    return out;
}

std::string WebUrl::text() const { return fragment ? request_text() + "#" + *fragment : request_text(); }

base::Result<WebUrl> parse_web_url(std::string_view raw) {
    const std::string text = clean_input(raw);
    const auto colon = scheme_end(text);
    if (!colon) return not_a_url();
    std::string scheme = ascii_lower(std::string_view(text).substr(0, *colon));
    const std::string_view rest = std::string_view(text).substr(*colon + 1);
    if (scheme == "file") return parse_file(rest);
    if (is_special(scheme)) {
        // Any number of slashes, or none, may stand between a special scheme and its host.
        const std::string normalised = slashes_for_backslashes(rest);
        return parse_with_authority(scheme, skip_slashes(normalised));
    }
    // A non-special scheme without "//" has no host at all.
    if (!rest.starts_with("//")) return parse_hostless(std::move(scheme), rest, false);
    const std::string_view after = rest.substr(2);
    if (starts_empty_authority(after)) return parse_hostless(std::move(scheme), after, true);
    return parse_with_authority(scheme, after);
}

std::optional<WebUrl> resolve_reference(const WebUrl& base, std::string_view raw) {
    const std::string reference = clean_input(raw);
    // A reference with its own scheme is parsed by itself and ignores the base.
    if (scheme_end(reference)) {
        auto absolute = parse_web_url(reference);
        return absolute ? std::optional<WebUrl>(std::move(*absolute)) : std::nullopt;
    }
    WebUrl same_document = base;
    // An empty reference drops the base's fragment, and "#x" replaces it; the rest of the base
    // stays.
    if (reference.empty() || reference.front() == '#') {
        same_document.fragment.reset();
        if (!reference.empty())
            same_document.fragment = percent_encode(reference.substr(1), EncodeSet::Fragment);
        return same_document;
    }
    // Other relative references need a base with a host to resolve against.
    if (!base.host || base.host->empty()) return std::nullopt;
    const std::string slashed = is_special(base.scheme) ? slashes_for_backslashes(reference) : reference;
    // For a scheme-relative "//other/x", the path begins after the host, at 7.
    const std::size_t path_start =
        slashed.starts_with("//") ? std::min(slashed.find_first_of("/?#", 2), slashed.size()) : 0;
    const std::string relative = plain_dot_segments(slashed, path_start);
    CurlUrl handle(curl_url());
    if (!handle || relative.find('\0') != std::string::npos) return std::nullopt;
    // libcurl resolves the second set, which holds a relative URL, against the base already in the
    // handle.
    if (curl_url_set(handle.get(), CURLUPART_URL, base.request_text().c_str(), kParseFlags) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, relative.c_str(), kParseFlags) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto joined = url_part(handle.get(), CURLUPART_URL);
    if (!joined) return std::nullopt;
    // The joined text is parsed again so the result takes the same normalised form as any parsed
    // URL.
    auto resolved = parse_web_url(*joined);
    if (!resolved) return std::nullopt;
    // libcurl drops an empty fragment, so "x#" gets its "#" back here.
    if (!resolved->fragment && relative.find('#') != std::string::npos) resolved->fragment = "";
    return std::move(*resolved);
}

}  // namespace lirva::services::bridge
