// The page's message body as the invoke channel takes it: a depth check, a JSON parse that never
// throws, then every argument kind decoded from the keys the body carries and from a few fixed ones.
// The channel's own reader must agree with nlohmann's, and its writer write what nlohmann writes.
// The same bytes are also decoded as a raw byte payload.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gantry/args.h"
#include "gantry/json_limits.h"
#include "gantry/json_message.h"
#include "gantry/json_writer.h"

namespace {

constexpr std::size_t kMaxDepth = 128;
constexpr std::string_view kCommand = "fuzz_command";
const char* const kFixedKeys[] = {"root", "port", "on", "headers", "progress", "bodyB64", ""};

void require(bool ok) {
    if (!ok) __builtin_trap();
}

void check_failure(const base::Error& error, std::string_view key) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + std::string(kCommand) + "`: ";
    require(error.message.starts_with(prefix));
}

// A value decoded as optional must decode the same as required, and the other way round.
template <class T>
void check_pair(const base::Result<T>& required, const base::Result<std::optional<T>>& optional,
                std::string_view key) {
    if (!required) check_failure(required.error(), key);
    if (!optional) check_failure(optional.error(), key);
    if (optional && *optional) require(required && *required == **optional);
    if (required) require(optional && *optional && **optional == *required);
}

template <class T>
void check_one(const base::Result<T>& result, std::string_view key) {
    if (!result) check_failure(result.error(), key);
}

void decode_key(const gantry::Payload& payload, std::string_view key) {
    const gantry::ArgDecoder d(kCommand, payload);
    check_pair(d.text(key), d.optional_text(key), key);
    check_pair(d.flag(key), d.optional_flag(key), key);
    check_one(d.port(key), key);
    check_one(d.optional_count(key), key);
    check_one(d.optional_text_map(key), key);
    const auto port = d.port(key);
    const auto count = d.optional_count(key);
    if (port) require(count && *count && **count == *port);
}

void decode_bytes(const std::uint8_t* data, std::size_t size) {
    const gantry::Payload payload = gantry::Bytes(data, data + size);
    const gantry::ArgDecoder d(kCommand, payload);
    const std::string detail =
        "command fuzz_command expected a value for key root but the IPC call used a bytes payload";
    for (const auto& message : {d.text("root").error().message, d.optional_text_map("root").error().message})
        require(message == "invalid args `root` for command `fuzz_command`: " + detail);
}

// Without recursion, so that a body the depth check refuses can still be measured.
std::size_t depth_of(const gantry::Json& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const gantry::Json*, std::size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *value) stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    decode_bytes(data, size);

    const bool shallow = gantry::json_depth_ok(body, kMaxDepth);
    const auto read = gantry::parse_json_message(std::string(body), kMaxDepth);
    // Parsing and destroying are iterative in nlohmann, so even a refused body may be parsed here
    // to hold the depth check to the parsed value's depth. The parser ends its input at the first
    // NUL byte, so the parsed depth is that of the text before it, and the check of the whole body
    // is at least as strict.
    gantry::Json parsed = gantry::Json::parse(body, nullptr, false);
    if (read) require(!parsed.is_discarded() && *read == parsed && shallow);
    if (parsed.is_discarded()) return 0;
    const bool shallow_before_nul = gantry::json_depth_ok(body.substr(0, body.find('\0')), kMaxDepth);
    require(shallow_before_nul == (depth_of(parsed) <= kMaxDepth));
    require(!shallow || shallow_before_nul);
    if (!shallow) return 0;

    // What the channel may do with an accepted body: copy it and write it back, both recursive.
    const gantry::Payload payload = parsed;
    require(gantry::Json::parse(parsed.dump()) == parsed);
    require(gantry::json_text(parsed) == parsed.dump(-1, ' ', false, gantry::Json::error_handler_t::replace));

    for (const char* key : kFixedKeys) decode_key(payload, key);
    if (parsed.is_object()) {
        std::size_t n = 0;
        for (const auto& item : parsed.items()) {
            if (++n > 8) break;
            decode_key(payload, item.key());
        }
    }
    return 0;
}
