#include "invoke_channel.h"

#include <malloc.h>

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

base::Result<Payload> decode_payload(const std::string& body, bool bytes) {
    if (bytes) return Payload(Bytes(body.begin(), body.end()));
    if (body.empty()) return base::fail("the invoke message is empty");
    if (body.size() > kMaxMessageBytes) return base::fail("the invoke message is too large");
    auto value = parse_json_message(body, kMaxJsonDepth);
    if (!value) return tl::unexpected(value.error());
    return Payload(std::move(*value));
}

void keep_large_blocks_for_reuse() {
    // glibc raises its mmap bound as large blocks are freed and trims the heap once twice the largest
    // freed block lies free at its top. One large call frees about that much (its argument and its
    // answer), so the next call faulted every page in afresh, which cost more than the parsing. With
    // fixed bounds, what a call of up to 16 MiB frees stays for the next one; larger blocks are
    // mapped and unmapped as before, and at most 32 MiB of free heap is kept.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace gantry::gtk
