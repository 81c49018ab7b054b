#pragma once
// The bridge's HTTP client: one libcurl easy handle per call, carrying one exchange at a time on the
// bridge's transfer thread. It follows no redirect itself; the caller does, so the rules for methods
// and headers across hops are the bridge's own.
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "services/network_bridge/message.h"

namespace lirva::services::bridge {

void init_curl_once();

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// What a receiver did with a piece of the body.
struct BodyTake {
    bool ok = true;        // false stops the exchange
    std::size_t used = 0;  // all of the piece, unless the receiver waits
    bool waits = false;    // the transfer pauses until it is resumed; the rest comes again then
};

// What one exchange reports while it runs, on the transfer thread; neither call may throw.
class HopReceiver {
  public:
    virtual ~HopReceiver() = default;
    // A final head is in; false leaves the body unread and ends the exchange.
    virtual bool on_head(const ResponseHead& head) = 0;
    // After a wait, called again with what was left, possibly nothing.
    virtual BodyTake on_body(std::string_view bytes) = 0;
};

enum class HopOutcome {
    Complete,    // head and whole body read
    Stopped,     // head read; the receiver ended the exchange
    SendFailed,  // no complete head: name, connection, TLS, sending, waiting, or the deadline
    BodyFailed,  // head read, but not the whole body
};

// One exchange as the handle's callbacks see it.
struct HopState {
    HopReceiver& receiver;
    ResponseHead head;
    bool head_complete = false;
    bool stopped = false;
    // libcurl hands a paused piece over again from its start; this much of it was taken before.
    std::size_t taken_before_pause = 0;
};

struct HopResult {
    HopOutcome outcome = HopOutcome::SendFailed;
    ResponseHead head;
};

class HttpClient {
  public:
    // Fails with "builder error" when libcurl cannot provide a handle with the bridge's settings.
    static base::Result<HttpClient> build(bool insecure);

    // Sets the handle up for one exchange; false when it cannot be. The request and the receiver must
    // outlive the exchange.
    bool begin(const PendingRequest& request, std::chrono::milliseconds time_left, HopReceiver& receiver);
    HopResult end(CURLcode code);
    CURL* handle() const { return easy_.get(); }

  private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };

    explicit HttpClient(std::unique_ptr<CURL, EasyDeleter> easy) : easy_(std::move(easy)) {}

    std::unique_ptr<CURL, EasyDeleter> easy_;
    HeaderList headers_;
    std::unique_ptr<HopState> state_;  // held apart: the handle points at it while the client moves
};

}  // namespace lirva::services::bridge
