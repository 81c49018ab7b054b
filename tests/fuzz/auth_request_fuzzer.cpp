// Feeds arbitrary bytes to the sign-in responder's request-line handling and checks what must hold
// for every input: no reply only for a line that is not text, a script the page can parse, the
// code or the error handed over unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "services/sign_in/auth_redirect.h"
#include "services/sign_in/auth_reply.h"
#include "services/text/utf8_text.h"

namespace {

using namespace lirva::services;

// The exact opening of the script the responder returns. handed_to_page strips it and the final
// ')' to reach the JSON argument.
constexpr std::string_view kPrefix = "if (window.__lirvaAuthResult) window.__lirvaAuthResult(";

// Aborting with the broken rule printed makes the fuzzer record the input as a crash with a
// readable reason.
void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

nlohmann::json handed_to_page(const std::string& script) {
    require(script.starts_with(kPrefix) && script.ends_with(")"), "the script is the guarded call");
    // This length arithmetic cannot underflow, because the require above has already aborted
    // unless the script is at least the prefix plus ')' long.
    auto json = std::string_view(script).substr(kPrefix.size(), script.size() - kPrefix.size() - 1);
    // accept is checked before parse so that text which is not JSON shows up as a named failure
    // and not as a thrown exception.
    require(nlohmann::json::accept(json), "the result is JSON text");
    return nlohmann::json::parse(json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);

    std::string_view target = request_target(line);
    // An empty target is accepted without checking its pointer; any other target must be a view
    // into the caller's line.
    require(target.empty() ||
                (target.data() >= line.data() && target.data() + target.size() <= line.data() + line.size()),
            "the target lies inside the line");
    require(target.find(' ') == std::string_view::npos, "the target holds no space");

    auto redirect = read_auth_redirect(line);
    // A reply is produced exactly when the line is valid UTF-8, in both directions.
    require(redirect.has_value() == is_valid_utf8(line), "only a line that is not text gets no reply");
    if (!redirect) return 0;

    // A redirect that carries a code counts as connected. The header and the body chosen from that
    // same flag must agree on Content-Length.
    const bool connected = redirect->code.has_value();
    const std::string header = auth_reply_header(connected);
    require(header.find("Content-Length: " + std::to_string(auth_reply_body(connected).size()) + "\r\n") !=
                std::string::npos,
            "the announced length is the body's");

    nlohmann::json object = handed_to_page(auth_result_script(auth_result(*redirect)));
    if (connected) {
        require(object.at("code") == *redirect->code, "the code arrives unchanged");
        require(!object.contains("error"), "a code comes without an error");
    } else {
        require(object.size() == 1, "an error comes alone");
        // A redirect with neither code nor error is reported to the page as the error "denied".
        require(object.at("error") == redirect->error.value_or("denied"), "the error arrives unchanged");
    }
    return 0;
}
