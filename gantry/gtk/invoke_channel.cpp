#include "invoke_channel.h"

#include <string_view>

#include "gantry/json_message.h"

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
    auto value = parse_json_message(body, kMaxJsonDepth);
    if (!value) return tl::unexpected(value.error());
    return Payload(std::move(*value));
}

}  // namespace gantry::gtk
