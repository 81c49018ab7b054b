#pragma once
// The answer's JSON text, written while the body arrives: the fields before the body first, then
// the decoded body in base64 slice by slice, so the body is never held a second time, neither coded
// nor decoded. A body that reaches 1 MiB decoded goes to a sink instead when one can be opened,
// whether or not its length was known. The decoded body is bounded; past the bound the exchange stops
// at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "services/network_bridge/client.h"
#include "services/network_bridge/decoding.h"
#include "services/network_bridge/message.h"
#include "services/network_bridge/network_bridge.h"

namespace lirva::services::bridge {

// The text of the answer's fields around the body: `{..."body_b64":"` and `","error":...}`.
std::string answer_prefix(bool ok, int status, std::string_view content_type, std::string_view final_url);
std::string answer_suffix(const std::string* error);
// The failure's text for a decoded body past the bound.
std::string too_large_text(std::uint64_t max_body);

// Where a large body goes in place of the answer: `open` makes the sink (empty, or making none, when
// every answer comes whole); `resume` goes on with a transfer that waited for the sink.
struct BodyOutlet {
    OpenBody open;
    std::function<void()> resume;
};

class AnswerWriter {
  public:
    // `body_follows` is false for an answer to HEAD, or a 204 or 304, whose Content-Length tells of a
    // body that is never sent.
    AnswerWriter(const ResponseHead& head, const WebUrl& final_url, std::uint64_t max_body, bool body_follows,
                 BodyOutlet outlet);

    // Not ok once the body is known to be too large, its coding is broken, or nobody wants the rest.
    BodyTake take(std::string_view coded);
    bool too_large() const { return too_large_; }
    // The whole answer, or the failure's text. When the body went to a sink, body_b64 is empty.
    base::Result<std::string> finish();
    // The sink the body went to, if it went to one; the answer goes there too.
    std::unique_ptr<BodySink> release_sink() { return std::move(sink_); }

  private:
    using Flow = ContentDecoder::Flow;

    Flow take_decoded(std::string_view bytes);
    Flow to_sink(std::string_view bytes);
    Flow open_sink(std::string_view bytes);
    void write_base64(std::string_view bytes);
    char* room(std::size_t chars);
    std::string joined();

    std::uint64_t max_body_;
    std::uint64_t decoded_ = 0;
    bool too_large_ = false;
    bool corrupt_ = false;
    bool waits_ = false;  // the sink asked the last piece to wait
    std::unique_ptr<ContentDecoder> decoder_;
    ContentDecoder::Emit emit_;
    BodyOutlet outlet_;               // `open` is dropped once it is known where the body goes
    std::string first_bytes_;         // decoded, held until the body is known to be large or whole
    std::unique_ptr<BodySink> sink_;  // once the body goes to the page as it arrives
    char carry_[3] = {};              // bytes that do not yet fill a base64 quad
    std::size_t carried_ = 0;
    std::vector<std::string> parts_;  // the text, in parts that never reallocate once written
};

}  // namespace lirva::services::bridge
