/*
 * Parses, orders and prints semantic versions of the form major.minor.patch, with an optional
 * -pre-release and +build part. Version::parse hands the text to parse_parts, which strips the
 * build metadata and then the pre-release, checks each with check_identifiers, and reads the three
 * core numbers with number. Any failure comes back with the whole input quoted.
 * Version::precedence compares the core numbers, ranks a release above its pre-releases, and hands
 * two pre-releases to compare_pre. Build metadata takes no part in ordering.
 */
#include <charconv>
#include <tuple>
#include <vector>

#include "gantry/context.h"

namespace gantry {
namespace {

using Reason = std::optional<std::string>;

// Returns at least one part. "1.2.3" gives {"1","2","3"}, "a..b" gives {"a","","b"}, and an empty
// text gives one empty part, so callers can reject empty identifiers. On the last part dot is
// npos, and substr clamps that huge length to the rest of the text.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Accepts only plain decimal digits with no leading zero. "0" and "17" pass; "07", "+1" and ""
// fail. `which` names the field in the message.
base::Result<std::uint64_t> number(std::string_view part, const char* which) {
    if (!all_digits(part)) return base::fail(std::string(which) + " version is not a number");
    if (part.size() > 1 && part[0] == '0')
        return base::fail(std::string("leading zero in ") + which + " version");
    std::uint64_t n = 0;
    // Digits alone can still exceed 64 bits, as twenty 9s do; from_chars then reports an error,
    // which becomes the "too large" message.
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (ec != std::errc{} || end != part.data() + part.size())
        return base::fail(std::string(which) + " version is too large");
    return n;
}

// Identifiers of the pre-release or build part: non-empty, [0-9A-Za-z-] only. Numeric pre-release
// identifiers have no leading zero; build identifiers may.
Reason check_identifiers(std::string_view text, bool pre_release) {
    const char* what = pre_release ? "pre-release" : "build metadata";
    for (auto id : split_dots(text)) {
        if (id.empty()) return std::string("empty identifier in ") + what;
        const auto bad =
            id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-");
        if (bad != std::string_view::npos) return std::string("invalid character in ") + what;
        if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0')
            return std::string("leading zero in numeric pre-release identifier");
    }
    return std::nullopt;
}

base::Result<Version> parse_parts(std::string_view text) {
    Version v;
    // Build metadata is cut off first, so a '-' inside it, as in "1.0.0+build-5", is not taken for
    // a pre-release. The first '-' that remains starts the pre-release, so "1.0.0-x-y" has the
    // pre-release "x-y".
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build = text.substr(plus + 1);
        if (auto reason = check_identifiers(v.build, false)) return base::fail(*reason);
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre = text.substr(dash + 1);
        if (auto reason = check_identifiers(v.pre, true)) return base::fail(*reason);
        text = text.substr(0, dash);
    }
    const auto core = split_dots(text);
    if (core.size() != 3) return base::fail("expected major.minor.patch");
    auto major = number(core[0], "major");
    auto minor = number(core[1], "minor");
    auto patch = number(core[2], "patch");
    // All three fields are parsed first. The first failure, in major, minor, patch order, is then
    // returned unchanged.
    for (const auto* part : {&major, &minor, &patch})
        if (!*part) return tl::unexpected(part->error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

// Dot-separated pre-release identifiers: numbers compare as numbers and below words, words by ASCII,
// and a longer list wins when one is a prefix of the other.
std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
    // Worked cases: "alpha.9" < "alpha.10", since both last identifiers are numbers and the
    // shorter digit string is smaller. "1" < "alpha". "alpha" < "alpha.1" by list length.
    const auto left = split_dots(a), right = split_dots(b);
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const bool ln = all_digits(left[i]), rn = all_digits(right[i]);
        if (ln != rn) return ln ? std::strong_ordering::less : std::strong_ordering::greater;
        // With no leading zeros, a longer digit string is the larger number, and digit strings of
        // equal length compare correctly as text.
        if (ln && left[i].size() != right[i].size()) return left[i].size() <=> right[i].size();
        if (auto c = left[i].compare(right[i]); c != 0) return c <=> 0;
    }
    return left.size() <=> right.size();
}

}  // namespace

std::strong_ordering Version::precedence(const Version& other) const {
    if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0)
        return c;
    // If either pre-release is empty, comparing the empty flags ranks the release higher. For
    // 1.0.0-rc against 1.0.0, false is compared with true, giving less; two empty pre-releases
    // give equal.
    if (pre.empty() || other.pre.empty()) return pre.empty() <=> other.pre.empty();
    return compare_pre(pre, other.pre);
}

// Wraps any parse error with the input, for example: invalid semantic version "1.2": expected
// major.minor.patch.
base::Result<Version> Version::parse(std::string_view text) {
    auto parsed = parse_parts(text);
    if (!parsed)
        return base::fail("invalid semantic version \"" + std::string(text) +
                          "\": " + parsed.error().message);
    return parsed;
}

// For a parsed version this gives back the input text, because the core numbers carry no leading
// zeros and pre and build are kept as written.
std::string Version::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) out += "-" + pre;
    if (!build.empty()) out += "+" + build;
    return out;
}

}  // namespace gantry
