#include "services/network_bridge/answer_writer.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

#include "services/text/base64.h"

namespace lirva::services::bridge {
namespace {

// When the body's length is unknown (a coded or chunked body), the text grows by parts, each twice
// the last up to the largest, and is joined once at the end. Large parts are mapped memory of their
// own, given back to the system when freed.
constexpr std::size_t kFirstPart = std::size_t{64} << 10;
constexpr std::size_t kLargestPart = std::size_t{64} << 20;
constexpr std::uint64_t kLargeBody = std::uint64_t{1} << 20;

std::string json_string(std::string_view text) {
    using nlohmann::json;
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool printable(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

std::optional<std::uint64_t> content_length(const ResponseHead& head) {
    const std::string* value = head.first("content-length");
    if (value == nullptr) return std::nullopt;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return length;
}

bool identity_coded(const ResponseHead& head) { return head.first("content-encoding") == nullptr; }

}  // namespace

std::string too_large_text(std::uint64_t max_body) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    const std::string bound =
        max_body % kMiB == 0 ? std::to_string(max_body / kMiB) + " MiB" : std::to_string(max_body) + " bytes";
    return "response body too large: over " + bound;
}

std::string answer_prefix(bool ok, int status, std::string_view content_type, std::string_view final_url) {
    // base64 needs no escaping, so the body goes between these texts as it is.
    return std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"status\":" + std::to_string(status) +
           ",\"content_type\":" + json_string(content_type) + ",\"final_url\":" + json_string(final_url) +
           ",\"body_b64\":\"";
}

std::string answer_suffix(const std::string* error) {
    return std::string("\",\"error\":") + (error != nullptr ? json_string(*error) : "null") + "}";
}

AnswerWriter::AnswerWriter(const ResponseHead& head, const WebUrl& final_url, std::uint64_t max_body,
                           bool body_follows, BodyOutlet outlet)
    : max_body_(max_body),
      decoder_(ContentDecoder::for_head(head)),
      emit_([this](std::string_view bytes) { return take_decoded(bytes); }),
      outlet_(std::move(outlet)) {
    const int status = static_cast<int>(head.status);
    const std::string* type = head.first("content-type");
    std::string prefix = answer_prefix(status >= 200 && status <= 299, status,
                                       type != nullptr && printable(*type) ? *type : "", final_url.text());
    const std::optional<std::uint64_t> length = body_follows ? content_length(head) : std::nullopt;
    std::size_t expected = 0;
    if (length && identity_coded(head)) {
        // Refused before a byte of it is read.
        too_large_ = *length > max_body_;
        if (!too_large_ && (*length < kLargeBody || !outlet_.open))
            expected = base64_encoded_size(static_cast<std::size_t>(*length));
        // Known to stay small: written straight into the answer.
        if (*length < kLargeBody) outlet_.open = nullptr;
    }
    std::string& first = parts_.emplace_back();
    first.reserve(prefix.size() + (expected != 0 ? expected + answer_suffix(nullptr).size() : kFirstPart));
    first = std::move(prefix);
}

BodyTake AnswerWriter::take(std::string_view coded) {
    if (too_large_ || corrupt_) return {.ok = false};
    waits_ = false;
    const std::optional<std::size_t> used = decoder_->feed(coded, emit_);
    if (!used) {
        corrupt_ = !too_large_;
        return {.ok = false};
    }
    return {.used = *used, .waits = waits_};
}

AnswerWriter::Flow AnswerWriter::take_decoded(std::string_view bytes) {
    decoded_ += bytes.size();
    if (decoded_ > max_body_) {
        too_large_ = true;
        return Flow::Stop;
    }
    if (sink_) return to_sink(bytes);
    if (!outlet_.open) {
        write_base64(bytes);
        return Flow::More;
    }
    // Until the body is known to be large, it may still end small and be answered whole.
    if (decoded_ < kLargeBody) {
        first_bytes_.append(bytes);
        return Flow::More;
    }
    return open_sink(bytes);
}

AnswerWriter::Flow AnswerWriter::open_sink(std::string_view bytes) {
    sink_ = std::exchange(outlet_.open, nullptr)();
    const std::string first = std::exchange(first_bytes_, std::string());
    if (!sink_) {
        write_base64(first);
        write_base64(bytes);
        return Flow::More;
    }
    if (!sink_->write(first)) return Flow::Stop;
    return to_sink(bytes);
}

AnswerWriter::Flow AnswerWriter::to_sink(std::string_view bytes) {
    if (!sink_->write(bytes)) return Flow::Stop;
    if (!outlet_.resume || sink_->wait_for_room(outlet_.resume)) return Flow::More;
    // The decoder stops after this slice, so a coded piece that unpacks to much is never queued whole.
    waits_ = true;
    return Flow::Hold;
}

void AnswerWriter::write_base64(std::string_view bytes) {
    if (carried_ != 0) {
        const std::size_t fill = std::min(3 - carried_, bytes.size());
        std::copy_n(bytes.data(), fill, carry_ + carried_);
        carried_ += fill;
        bytes.remove_prefix(fill);
        if (carried_ < 3) return;
        base64_encode_into(std::string_view(carry_, 3), room(4));
        carried_ = 0;
    }
    const std::size_t whole = bytes.size() / 3 * 3;
    if (whole != 0) base64_encode_into(bytes.substr(0, whole), room(whole / 3 * 4));
    carried_ = bytes.size() - whole;
    std::copy_n(bytes.data() + whole, carried_, carry_);
}

char* AnswerWriter::room(std::size_t chars) {
    if (parts_.back().capacity() - parts_.back().size() < chars) {
        const std::size_t next = std::min(parts_.back().capacity() * 2, kLargestPart);
        parts_.emplace_back().reserve(std::max(next, chars));
    }
    std::string& part = parts_.back();
    const std::size_t used = part.size();
    part.resize(used + chars);
    return part.data() + used;
}

base::Result<std::string> AnswerWriter::finish() {
    if (too_large_) return base::fail(too_large_text(max_body_));
    if (corrupt_ || !decoder_->finished()) return base::fail("error decoding response body");
    write_base64(std::exchange(first_bytes_, std::string()));
    if (carried_ != 0) base64_encode_into(std::string_view(carry_, carried_), room(4));
    carried_ = 0;
    const std::string suffix = answer_suffix(nullptr);
    std::copy(suffix.begin(), suffix.end(), room(suffix.size()));
    return joined();
}

std::string AnswerWriter::joined() {
    if (parts_.size() == 1) return std::move(parts_.front());
    std::size_t total = 0;
    for (const std::string& part : parts_) total += part.size();
    std::string text;
    text.reserve(total);
    // Each part is let go once copied, so the text and its parts are never all held at once.
    for (std::string& part : parts_) {
        text += part;
        std::string().swap(part);
    }
    return text;
}

}  // namespace lirva::services::bridge
