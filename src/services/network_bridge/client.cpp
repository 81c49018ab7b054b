/*
 * Builds libcurl easy handles with the bridge's fixed settings and sets one up for each hop. build
 * applies the settings shared by all hops; begin sets URL, headers, proxy, timeouts and method and
 * points both callbacks at a fresh HopState. While the transfer runs, on_header parses lines into
 * that state's ResponseHead and calls the receiver's on_head at the end of the final head, and
 * on_body passes pieces on and tracks pauses. end then reads the state into a HopResult; a
 * callback returning 0, after a refusal or a caught exception, makes libcurl abort.
 */
#include "services/network_bridge/client.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <string_view>

#include "services/network_bridge/ascii.h"
#include "services/network_bridge/proxy.h"

namespace lirva::services::bridge {
namespace {

// Fewer, larger hand-overs for big bodies; each call holds one such buffer while it runs.
constexpr long kReceiveBuffer = 128 * 1024;

// After the first failing setopt the && short-circuits, so later options are skipped and one ok()
// check covers the whole chain.
class Options {
  public:
    explicit Options(CURL* easy) : easy_(easy) {}
    template <class T>
    Options& set(CURLoption option, T value) {
        ok_ = ok_ && curl_easy_setopt(easy_, option, value) == CURLE_OK;
        return *this;
    }
    bool ok() const { return ok_; }

  private:
    CURL* easy_;
    bool ok_ = true;
};

// Reads up to three characters after the first space: "HTTP/1.1 404 Not Found" gives 404; a line
// without a space, or with no digits there, gives 0.
long status_of(std::string_view status_line) {
    const std::size_t space = status_line.find(' ');
    if (space == std::string_view::npos) return 0;
    long status = 0;
    const std::string_view digits = status_line.substr(space + 1, 3);
    std::from_chars(digits.data(), digits.data() + digits.size(), status);
    return status;
}

void add_field(ResponseHead& head, std::string_view line) {
    if ((line.front() == ' ' || line.front() == '\t') && !head.fields.empty()) {
        // An obsolete folded line continues the previous value.
        head.fields.back().value += ' ';
        head.fields.back().value += trim_ows(line);
        return;
    }
    const std::size_t colon = line.find(':');
    // A line without a colon is dropped.
    if (colon == std::string_view::npos) return;
    head.fields.push_back(
        {ascii_lower(trim_ows(line.substr(0, colon))), std::string(trim_ows(line.substr(colon + 1)))});
}

// Returns false to stop the transfer.
bool take_header_line(HopState& state, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Each status line, interim 1xx ones included, starts a fresh head, so fields of an interim
    // head do not carry into the final one.
    if (line.starts_with("HTTP/")) {
        state.head = ResponseHead{};
        state.head.status = status_of(line);
    } else if (!line.empty()) {
        add_field(state.head, line);
    } else if (state.head.status >= 200) {
        // Interim (1xx) heads end here too; only a final head completes the response.
        state.head_complete = true;
        // stopped records the refusal so end reports Stopped rather than a sending failure.
        state.stopped = !state.receiver.on_head(state.head);
        return !state.stopped;
    }
    return true;
}

// libcurl's callbacks are C: nothing may be thrown through them.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<HopState*>(user);
    const std::size_t length = size * count;
    if (state.head_complete) return length;  // trailers of a chunked body
    try {
        return take_header_line(state, std::string_view(data, length)) ? length : 0;
    } catch (...) {
        return 0;
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<HopState*>(user);
    const std::size_t length = size * count;
    std::string_view piece(data, length);
    // After a pause libcurl hands the same piece again from its start: with a 100-byte piece of
    // which the receiver used 40 before waiting, the resumed call skips 40 and passes 60.
    piece.remove_prefix(std::min(state.taken_before_pause, length));
    try {
        const BodyTake take = state.receiver.on_body(piece);
        if (take.ok && take.waits) {
            // Added, not set, since one piece may wait more than once.
            state.taken_before_pause += take.used;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (take.ok) {
            state.taken_before_pause = 0;
            return length;
        }
    } catch (...) {
    }
    // A refusal or a thrown exception both end here; returning 0 makes libcurl abort the transfer.
    state.stopped = true;
    return 0;
}

bool append_line(HeaderList& list, const std::string& line) {
    // The head of the list is allocated with its first line; on failure the list is left as it was.
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (head == nullptr) return false;
    // For a list that already has lines, curl_slist_append returns the same head, so ownership is
    // taken only when the head is new.
    if (head != list.get()) list.reset(head);
    return true;
}

// libcurl reads "name:" with nothing after it as "drop this header"; "name;" sends it empty.
std::string header_line(const HeaderField& field) {
    // A value of blanks only counts as empty, so "x-a" with value "  " is sent as "x-a;".
    if (trim_ows(field.value).empty()) return field.name + ";";
    return field.name + ": " + field.value;
}

// The caller's headers go first, in order; a default is added only when the caller did not name
// it, so a caller's Accept-Encoding replaces "gzip,br". Any failed append gives nullopt, and the
// partial list is freed with it.
std::optional<HeaderList> header_list(const PendingRequest& request) {
    HeaderList list;
    bool ok = true;
    for (const HeaderField& field : request.headers) ok = ok && append_line(list, header_line(field));
    const HeaderField defaults[] = {
        {"user-agent", "Lirva/0.1"}, {"accept", "*/*"}, {"accept-encoding", "gzip,br"}};
    for (const HeaderField& field : defaults) {
        if (!names_header(request.headers, field.name)) ok = ok && append_line(list, header_line(field));
    }
    // libcurl would add a form Content-Type and "Expect: 100-continue" to a request with a body.
    if (request.body && !names_header(request.headers, "content-type"))
        ok = ok && append_line(list, "Content-Type:");
    if (request.body && !names_header(request.headers, "expect")) ok = ok && append_line(list, "Expect:");
    if (!ok) return std::nullopt;
    return list;
}

void set_method(Options& options, const PendingRequest& request) {
    options.set(CURLOPT_HTTPGET, 1L);  // clears what the previous hop set
    if (request.method == "HEAD") {
        options.set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr)).set(CURLOPT_NOBODY, 1L);
        return;
    }
    if (request.body) {
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()))
            .set(CURLOPT_POSTFIELDS, request.body->data());
    }
    options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

}  // namespace

// call_once keeps concurrent first builds from initialising libcurl twice.
void init_curl_once() {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Redirects are not followed here because BridgeCall follows them; FORBID_REUSE and FRESH_CONNECT
// give each hop its own connection; content decoding is off so on_body gets coded bytes for
// ContentDecoder; separate header options keep the request headers off a proxy's CONNECT, and the
// CONNECT response's headers stay out of on_header.
base::Result<HttpClient> HttpClient::build(bool insecure) {
    init_curl_once();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return base::fail("builder error");
    Options options(easy.get());
    options.set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_FOLLOWLOCATION, 0L)
        .set(CURLOPT_FORBID_REUSE, 1L)
        .set(CURLOPT_FRESH_CONNECT, 1L)
        .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_HTTP_CONTENT_DECODING, 0L)
        .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
        .set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE))
        .set(CURLOPT_HEADERFUNCTION, &on_header)
        .set(CURLOPT_WRITEFUNCTION, &on_body)
        .set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
    // Turns off certificate and host name checks for the server and for an HTTPS proxy alike.
    if (insecure) {
        options.set(CURLOPT_SSL_VERIFYPEER, 0L)
            .set(CURLOPT_SSL_VERIFYHOST, 0L)
            .set(CURLOPT_PROXY_SSL_VERIFYPEER, 0L)
            .set(CURLOPT_PROXY_SSL_VERIFYHOST, 0L);
    }
    if (!options.ok()) return base::fail("builder error");
    return HttpClient(std::move(easy));
}

bool HttpClient::begin(const PendingRequest& request, std::chrono::milliseconds time_left,
                       HopReceiver& receiver) {
    // A fresh HopState per hop starts head_complete, stopped and taken_before_pause at their
    // defaults.
    state_ = std::make_unique<HopState>(HopState{receiver});
    std::optional<HeaderList> headers = header_list(request);
    if (!headers) return false;
    headers_ = std::move(*headers);
    const std::string url = request.url.request_text();
    const ProxySettings proxy = proxy_from_environment(request.url.scheme);
    // At least 1 ms, because a libcurl timeout of 0 means no timeout at all.
    const long timeout_ms = std::max<long>(1, static_cast<long>(time_left.count()));
    Options options(easy_.get());
    // libcurl keeps its own copies of the texts set here.
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_HTTPHEADER, headers_.get())
        // An explicit value, empty included, keeps libcurl from reading the environment its own way.
        .set(CURLOPT_PROXY, proxy.proxy.c_str())
        .set(CURLOPT_NOPROXY, proxy.no_proxy.c_str())
        .set(CURLOPT_TIMEOUT_MS, timeout_ms)
        .set(CURLOPT_CONNECTTIMEOUT_MS, timeout_ms)
        .set(CURLOPT_HEADERDATA, state_.get())
        .set(CURLOPT_WRITEDATA, state_.get())
        .set(CURLOPT_NOBODY, 0L);
    set_method(options, request);
    return options.ok();
}

// The outcome stays SendFailed unless the head completed or the receiver stopped; stopped wins
// over the error code the abort itself produces.
HopResult HttpClient::end(CURLcode code) {
    HopResult result;
    if (state_->stopped) {
        result.outcome = HopOutcome::Stopped;
    } else if (state_->head_complete) {
        result.outcome = code == CURLE_OK ? HopOutcome::Complete : HopOutcome::BodyFailed;
    }
    result.head = std::move(state_->head);
    return result;
}

}  // namespace lirva::services::bridge
