/*
 * Converts window records to and from the state file's JSON, and merges a fresh record into a kept
 * one. Parsing first checks the nesting depth, then reads each top-level member as a record. Only
 * records that have all ten fields, each of the right JSON type and in range, are kept. Writing
 * emits every record with its fields in a fixed order. The store uses merge_record to take in only
 * the kinds a save asks for.
 */
#include "window_record.h"

#include <limits>

#include "gantry/json_limits.h"
#include "gantry/modules/window_state.h"

namespace gantry::modules {
namespace {

using Json = nlohmann::json;

// The file holds one object of flat records; anything nested deeper is not ours.
constexpr std::size_t max_file_depth = 4;

template <class Int>
std::optional<Int> integer(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A float such as 800.0 is refused, not truncated.
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    // Unsigned and signed JSON numbers are each read through their own 64-bit type, so an
    // out-of-range value is refused rather than wrapped: a width of 5000000000 exceeds the uint32
    // maximum of 4294967295 and gives nothing.
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<Int>::max())) return std::nullopt;
        return static_cast<Int>(n);
    }
    const auto n = it->get<std::int64_t>();
    // Both bounds are checked: -1 for a uint32 field lies below its minimum of 0 and is refused.
    if (n < std::int64_t(std::numeric_limits<Int>::min()) ||
        n > std::int64_t(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(n);
}

std::optional<bool> flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    // Only a real JSON boolean counts; 0 or the string "true" do not.
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

}  // namespace

nlohmann::ordered_json record_to_json(const WindowRecord& r) {
    return {{"width", r.width},
            {"height", r.height},
            {"x", r.x},
            {"y", r.y},
            {"prev_x", r.prev_x},
            {"prev_y", r.prev_y},
            {"maximized", r.maximized},
            {"visible", r.visible},
            {"decorated", r.decorated},
            {"fullscreen", r.fullscreen}};
}

std::optional<WindowRecord> record_from_json(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto width = integer<std::uint32_t>(value, "width");
    const auto height = integer<std::uint32_t>(value, "height");
    const auto x = integer<std::int32_t>(value, "x");
    const auto y = integer<std::int32_t>(value, "y");
    const auto prev_x = integer<std::int32_t>(value, "prev_x");
    const auto prev_y = integer<std::int32_t>(value, "prev_y");
    const auto maximized = flag(value, "maximized");
    const auto visible = flag(value, "visible");
    const auto decorated = flag(value, "decorated");
    const auto fullscreen = flag(value, "fullscreen");
    if (!width || !height || !x || !y || !prev_x || !prev_y || !maximized || !visible || !decorated ||
        !fullscreen)
        return std::nullopt;
    // The aggregate follows the struct's order, which puts prev_x and prev_y before x and y,
    // unlike the order of the JSON keys.
    return WindowRecord{*width, *height,    *prev_x,  *prev_y,    *x,
                        *y,     *maximized, *visible, *decorated, *fullscreen};
}

WindowRecords parse_window_state(std::string_view text) {
    WindowRecords records;
    // Text that fails the depth check gives no records and is never parsed.
    if (!json_depth_ok(text, max_file_depth)) return records;
    // With exceptions off, bad text parses to a discarded value, which is not an object, so the
    // empty map is returned.
    const Json file = Json::parse(text, nullptr, false);
    if (!file.is_object()) return records;
    for (const auto& [label, value] : file.items())
        if (auto record = record_from_json(value)) records.emplace(label, *record);
    return records;
}

std::string window_state_text(const WindowRecords& records) {
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    for (const auto& [label, record] : records) file[label] = record_to_json(record);
    // Output is indented by two spaces. Invalid UTF-8 in a label is replaced instead of throwing,
    // so a bad label still lets the file be written.
    return file.dump(2, ' ', false, Json::error_handler_t::replace);
}

WindowRecord merge_record(const WindowRecord& kept, const WindowRecord& fresh, std::uint32_t flags) {
    using namespace state_flags;
    WindowRecord r = kept;
    if (flags & SIZE) {
        r.width = fresh.width;
        r.height = fresh.height;
    }
    // Position takes the current place and the windowed place together, so the two never come from
    // different captures.
    if (flags & POSITION) {
        r.x = fresh.x;
        r.y = fresh.y;
        r.prev_x = fresh.prev_x;
        r.prev_y = fresh.prev_y;
    }
    if (flags & MAXIMIZED) r.maximized = fresh.maximized;
    if (flags & VISIBLE) r.visible = fresh.visible;
    if (flags & DECORATIONS) r.decorated = fresh.decorated;
    if (flags & FULLSCREEN) r.fullscreen = fresh.fullscreen;
    return r;
}

}  // namespace gantry::modules
