#pragma once
// The answer's JSON text, written while the body arrives: the fields before the body first, then
// the decoded body in base64 slice by slice, so the body is never held a second time, neither coded
// nor decoded. The decoded body is bounded; past the bound the exchange stops at once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "services/network_bridge/decoding.h"
#include "services/network_bridge/message.h"
#include "services/network_bridge/network_bridge.h"

namespace lirva::services::bridge {

// The text of the answer's fields around the body: `{..."body_b64":"` and `","error":...}`.
std::string answer_prefix(bool ok, int status, std::string_view content_type, std::string_view final_url);
std::string answer_suffix(const std::string* error);
// The failure's text for a decoded body past the bound.
std::string too_large_text(std::uint64_t max_body);

class AnswerWriter {
  public:
    // `body_follows` is false for an answer to HEAD, or a 204 or 304, whose Content-Length tells of a
    // body that is never sent.
    AnswerWriter(const ResponseHead& head, const WebUrl& final_url, std::uint64_t max_body,
                 bool body_follows);

    // False once the body is known to be too large or its coding is broken.
    bool take(std::string_view coded);
    bool too_large() const { return too_large_; }
    // A body of a known length from 1 MiB on, which may go to a sink as it arrives.
    bool large() const { return large_; }
    // From now on the body goes to `sink` and the answer's body_b64 stays empty.
    void write_to(BodySink& sink);
    // The whole answer, or the failure's text.
    base::Result<std::string> finish();

  private:
    bool take_decoded(std::string_view bytes);
    void write_base64(std::string_view bytes);
    char* room(std::size_t chars);
    std::string joined();

    std::uint64_t max_body_;
    bool large_ = false;
    BodySink* sink_ = nullptr;
    std::uint64_t decoded_ = 0;
    bool too_large_ = false;
    bool corrupt_ = false;
    std::unique_ptr<ContentDecoder> decoder_;
    ContentDecoder::Emit emit_;
    char carry_[3] = {};  // bytes that do not yet fill a base64 quad
    std::size_t carried_ = 0;
    std::vector<std::string> parts_;  // the text, in parts that never reallocate once written
};

}  // namespace lirva::services::bridge
