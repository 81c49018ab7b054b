#include "gantry/json_message.h"

#include <simdjson.h>

#include <algorithm>

#include "gantry/json_limits.h"

namespace gantry {
namespace {

static_assert(kJsonPadding >= simdjson::SIMDJSON_PADDING);

// Messages up to this size share one parser per thread, whose buffers stay mapped between calls, so
// that a run of large calls does not fault in fresh pages each time. A larger message gets a parser
// of its own, whose buffers go with it.
constexpr std::size_t kSharedParserBytes = 16u << 20;

// Depth is bounded by the parser, so the recursion is too.
Json to_json(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::ARRAY: {
            const simdjson::dom::array items = element.get_array().value_unsafe();
            Json array = Json::array();
            for (simdjson::dom::element item : items) array.push_back(to_json(item));
            return array;
        }
        case element_type::OBJECT: {
            const simdjson::dom::object fields = element.get_object().value_unsafe();
            Json object = Json::object();
            // A repeated key keeps its last value, as nlohmann's own parser does.
            for (auto field : fields) object[std::string(field.key)] = to_json(field.value);
            return object;
        }
        case element_type::STRING:
            return Json(std::string(element.get_string().value_unsafe()));
        case element_type::INT64: {
            // nlohmann keeps a non-negative integer as unsigned; so do we, so values compare alike.
            const std::int64_t n = element.get_int64().value_unsafe();
            return n >= 0 ? Json(static_cast<std::uint64_t>(n)) : Json(n);
        }
        case element_type::UINT64:
            return Json(element.get_uint64().value_unsafe());
        case element_type::DOUBLE:
            return Json(element.get_double().value_unsafe());
        case element_type::BOOL:
            return Json(element.get_bool().value_unsafe());
        case element_type::NULL_VALUE:
            break;
    }
    return Json(nullptr);
}

simdjson::simdjson_result<simdjson::dom::element> parse_fast(simdjson::dom::parser& parser,
                                                             const std::string& text, std::size_t max_depth) {
    // The parser counts the document itself as one level more than json_depth_ok does. It grows by
    // itself for a longer text, but keeps its depth bound until told another.
    const std::size_t levels = max_depth + 1;
    if (parser.max_depth() != levels || parser.capacity() < text.size())
        if (auto error = parser.allocate(std::max(text.size(), parser.capacity()), levels)) return error;
    if (text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING)
        return parser.parse(simdjson::padded_string_view(text.data(), text.size(), text.capacity()));
    return parser.parse(text.data(), text.size(), true);
}

}  // namespace

base::Result<Json> parse_json_message(const std::string& text, std::size_t max_depth) {
    thread_local simdjson::dom::parser shared;
    simdjson::dom::parser own;
    auto& parser = text.size() <= kSharedParserBytes ? shared : own;
    auto parsed = parse_fast(parser, text, max_depth);
    if (!parsed.error()) return to_json(parsed.value_unsafe());
    if (parsed.error() == simdjson::DEPTH_ERROR) return base::fail("the invoke message is nested too deeply");
    // The fast parser refuses a few texts that are JSON all the same, such as an integer past 64
    // bits (JSON.stringify(2 ** 64) writes one); nlohmann's parser has the last word on those.
    if (!json_depth_ok(text, max_depth)) return base::fail("the invoke message is nested too deeply");
    // nlohmann takes a NUL byte for the end of its input; a raw NUL is never JSON, and what follows
    // it must not be dropped unread.
    if (text.find('\0') != std::string::npos) return base::fail("the invoke message is not JSON");
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return base::fail("the invoke message is not JSON");
    return value;
}

}  // namespace gantry
