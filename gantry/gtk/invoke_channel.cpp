#include "invoke_channel.h"

#include <string_view>

#include "gantry/json_limits.h"

namespace gantry::gtk {

namespace {
constexpr std::size_t kMaxJsonDepth = 128;
}

bool is_app_page(const char* uri) {
    constexpr std::string_view origin = "gantry://localhost/";
    return uri && std::string_view(uri).starts_with(origin);
}

base::Result<Payload> decode_payload(std::string body, bool bytes) {
    if (bytes) return Payload(Bytes(body.begin(), body.end()));
    if (body.empty()) return base::fail("the invoke message is empty");
    if (body.size() > kMaxMessageBytes) return base::fail("the invoke message is too large");
    if (!json_depth_ok(body, kMaxJsonDepth)) return base::fail("the invoke message is nested too deeply");
    // The parser takes a NUL byte for the end of its input, so a body with one is refused here: a
    // raw NUL is never valid JSON, and what follows it must not be dropped unread.
    if (body.find('\0') != std::string::npos) return base::fail("the invoke message is not JSON");
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded()) return base::fail("the invoke message is not JSON");
    return Payload(std::move(value));
}

}  // namespace gantry::gtk
