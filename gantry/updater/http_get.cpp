/*
 * Performs one GET with libcurl. set_options ties the address, protocol limits, certificate checks
 * and both callbacks to a Transfer on http_get's stack. on_header tracks the latest status line,
 * and on_body forwards body bytes to the caller's sink only while that status is 2xx. A sink
 * failure aborts the transfer and is reported ahead of libcurl's own error; otherwise the final
 * response code is returned, even when it is not 2xx.
 */
#include "http_get.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "status_phrase.h"

namespace gantry::updater {
namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

constexpr long kMaxRedirects = 10;

// Shared by both callbacks of one transfer: status holds the code of the latest status line, and
// sink_failure keeps the sink's error once the sink has stopped the transfer.
struct Transfer {
    const BodySink& sink;
    HttpStatus status;
    std::optional<base::Error> sink_failure;
};

// Reads each status line as it comes (a redirect's answers come before the final one), so that the
// body callback knows whether the body is wanted.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (!line.starts_with("HTTP/")) return size * count;
    const auto code_start = line.find(' ');
    if (code_start == std::string_view::npos) return size * count;
    // Reads the three characters after the first space: "HTTP/1.1 302 Found" gives 302, and a
    // later "HTTP/2 200" replaces it with 200.
    transfer->status.code = std::strtol(std::string(line.substr(code_start + 1, 3)).c_str(), nullptr, 10);
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data), size * count);
    if (!transfer->status.success()) return bytes.size();  // an error page is not kept
    if (auto taken = transfer->sink(bytes); !taken) {
        transfer->sink_failure = taken.error();
        // Returning fewer bytes than were given makes libcurl abort the transfer with a write
        // error.
        return 0;
    }
    return bytes.size();
}

void set_options(CURL* curl, const std::string& url, curl_slist* headers, const HttpOptions& options,
                 Transfer& transfer, char* error_buffer) {
    // Whoever can alter a plain-HTTP leg could answer in the maker's name, so it is neither requested
    // nor followed unless the settings allow insecure transport.
    const char* protocols = options.insecure_transport ? "https,http" : "https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals, as it needs when it runs outside the main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "gantry-updater");
    // An empty string offers every encoding libcurl supports, and the sink receives the body
    // already decoded.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, options.accept_invalid_hostnames ? 0L : 2L);
    if (!options.trust_anchors.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.trust_anchors.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (options.stop.stop_possible()) {
        // libcurl calls this about once a second even while nothing arrives.
        curl_easy_setopt(
            curl, CURLOPT_XFERINFOFUNCTION,
            +[](void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
            });
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &options.stop);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
}

}  // namespace

std::string HttpStatus::text() const {
    const auto phrase = status_phrase(code);
    // Gives "404 Not Found" when a phrase is known for the code, and the bare number otherwise.
    return phrase.empty() ? std::to_string(code) : std::to_string(code) + " " + std::string(phrase);
}

base::Result<HttpStatus> http_get(const std::string& url, std::string_view accept, const HttpOptions& options,
                                  const BodySink& sink) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return base::fail("the HTTP client could not start");
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
    Transfer transfer{sink, {}, std::nullopt};
    char error_buffer[CURL_ERROR_SIZE] = {};
    set_options(curl.get(), url, headers.get(), options, transfer, error_buffer);
    const CURLcode done = curl_easy_perform(curl.get());
    // Checked before the transfer's own result, so the sink's error is reported instead of
    // libcurl's write error.
    if (transfer.sink_failure) return tl::unexpected(*transfer.sink_failure);
    if (done != CURLE_OK)
        return base::fail(error_buffer[0] ? std::string(error_buffer)
                                          : std::string(curl_easy_strerror(done)));
    // Takes the final answer's code from libcurl, after all redirects have been followed.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &transfer.status.code);
    return transfer.status;
}

}  // namespace gantry::updater
