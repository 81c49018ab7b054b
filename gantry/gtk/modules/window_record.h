#pragma once
// One window's kept state and the JSON form of the state file: an object keyed by window label.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gantry::modules {

struct WindowRecord {
    // The un-maximised, windowed geometry: kept while the window is maximised or full screen.
    std::uint32_t width = 0, height = 0;
    std::int32_t prev_x = 0, prev_y = 0;
    // Where the window is now, maximised or not.
    std::int32_t x = 0, y = 0;
    bool maximized = false, visible = true, decorated = true, fullscreen = false;
    bool operator==(const WindowRecord&) const = default;
};

using WindowRecords = std::map<std::string, WindowRecord, std::less<>>;

nlohmann::ordered_json record_to_json(const WindowRecord& record);
// Nothing unless every field is there with its type and range.
std::optional<WindowRecord> record_from_json(const nlohmann::json& value);

// A text that is not a JSON object gives no records; a malformed record is left out.
WindowRecords parse_window_state(std::string_view text);
std::string window_state_text(const WindowRecords& records);

// The kinds that flags name come from fresh, the others stay as kept.
WindowRecord merge_record(const WindowRecord& kept, const WindowRecord& fresh, std::uint32_t flags);

}  // namespace gantry::modules
