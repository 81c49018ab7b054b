#pragma once
// The bridge's HTTP client: one libcurl easy handle per call, carrying one exchange at a time. It
// follows no redirect itself; the caller does, so the rules for methods and headers across hops are
// the bridge's own.
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "services/network_bridge/message.h"

namespace lirva::services::bridge {

enum class HopOutcome {
    Complete,      // head and whole body read
    CutAfterHead,  // head read; the body was left unread at the caller's request
    SendFailed,    // no complete head: name, connection, TLS, sending, waiting, or the deadline
    BodyFailed,    // head read, but not the whole body
};

struct HopResult {
    HopOutcome outcome = HopOutcome::SendFailed;
    ResponseHead head;
    std::string body;  // as it came, content coding included
};

// Asked once a final head is in; answering true leaves the body unread.
using CutAfterHead = std::function<bool(const ResponseHead&)>;

class HttpClient {
  public:
    // Fails with "builder error" when libcurl cannot provide a handle with the bridge's settings.
    static base::Result<HttpClient> build(bool insecure);

    HopResult exchange(const PendingRequest& request, std::chrono::milliseconds time_left,
                       const CutAfterHead& cut_after_head);

  private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    using Easy = std::unique_ptr<CURL, EasyDeleter>;

    explicit HttpClient(Easy easy) : easy_(std::move(easy)) {}

    Easy easy_;
};

}  // namespace lirva::services::bridge
