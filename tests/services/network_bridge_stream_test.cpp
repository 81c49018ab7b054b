// Large bodies go to the page while they arrive, whether their head announced a length or not, and
// wait for the page as it reads; a body that stays small is answered whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "services/network_bridge/network_bridge.h"
#include "services/text/base64.h"
#include "support/compression.h"
#include "support/loopback_http_server.h"

namespace lirva::services {
namespace {

namespace support = lirva::testing;
using namespace std::chrono_literals;

// The size at which the bridge switches from a whole answer to a stream, and the unit for every
// size below.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// The page's side of a streamed answer: it reads on its own thread, slowly when asked, and lets the
// transfer go on once it has read the queue down to half of its room, as the real stream does.
class ReadingPage {
  public:
    // room is the number of queued bytes at which wait_for_room starts refusing. per_piece is the
    // pause the reader takes for each piece, to make the page slow. The reader thread starts here.
    ReadingPage(std::size_t room, std::chrono::microseconds per_piece)
        : room_(room), per_piece_(per_piece), reader_([this] { read(); }) {}
    // The reader returns only when the queue is empty, so pieces still queued are read before the
    // join completes.
    ~ReadingPage() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }
    ReadingPage(const ReadingPage&) = delete;
    ReadingPage& operator=(const ReadingPage&) = delete;

    // The bridge calls this factory to open a sink, and each call is counted so the test can check
    // that a stream was opened once or never. The factory and its sinks point at this page, so the
    // page must outlive the bridge's use of them; the tests declare the page before the bridge for
    // this reason.
    OpenBody opener() {
        return [this]() -> std::unique_ptr<BodySink> {
            const std::lock_guard lock(mutex_);
            ++opened_;
            return std::make_unique<Sink>(*this);
        };
    }

    // The bridge's callback for an answer that comes whole, in place of a stream.
    NetworkBridge::Answered whole() {
        // Marks the answer as whole and without a sink body, so wait_read can tell the two paths
        // apart.
        return [this](std::string answer) { finish(std::move(answer), false, true); };
    }

    struct Read {
        bool whole = false;  // the answer came whole, not by a sink
        int opened = 0;
        std::string bytes;
        std::string answer;
        bool with_body = false;
        // The most bytes that were queued and not yet read at any one time.
        std::size_t peak_queued = 0;
        // How many times wait_for_room refused and stored a resume.
        int waits = 0;
    };
    // Everything, once the answer has come and every byte before it is read; empty when no answer
    // comes this way within a generous bound.
    std::optional<Read> wait_read() {
        std::unique_lock lock(mutex_);
        // Besides a finished answer and an empty queue, the reader must not be mid-piece. A piece
        // it has popped has left the queue but is not yet in bytes_. The snapshot is copied while
        // the lock is held.
        if (!changed_.wait_for(lock, 60s, [this] { return finished_ && queue_.empty() && !reading_; }))
            return std::nullopt;
        return Read{whole_, opened_, bytes_, answer_, with_body_, peak_queued_, waits_};
    }

  private:
    // Forwards the BodySink calls to the page it refers to.
    class Sink final : public BodySink {
      public:
        explicit Sink(ReadingPage& page) : page_(page) {}
        bool write(std::string_view bytes) override { return page_.write(bytes); }
        void finish(std::string answer_json, bool with_body) override {
            page_.finish(std::move(answer_json), with_body);
        }
        bool wait_for_room(std::function<void()> resume) override {
            return page_.wait_for_room(std::move(resume));
        }

      private:
        ReadingPage& page_;
    };

    // Accepts every write, so the only limit on the queue is the bridge honouring wait_for_room.
    bool write(std::string_view bytes) {
        const std::lock_guard lock(mutex_);
        queue_.emplace_back(bytes);
        queued_ += bytes.size();
        peak_queued_ = std::max(peak_queued_, queued_);
        changed_.notify_all();
        return true;
    }
    // Returns true while the queued bytes are below room, and the bridge may go on. Otherwise it
    // keeps resume for the reader to call later and returns false. Only one resume is held at a
    // time.
    bool wait_for_room(std::function<void()> resume) {
        const std::lock_guard lock(mutex_);
        if (queued_ < room_) return true;
        ++waits_;
        resume_ = std::move(resume);
        return false;
    }
    void finish(std::string answer, bool with_body, bool whole = false) {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        with_body_ = with_body;
        whole_ = whole;
        finished_ = true;
        changed_.notify_all();
    }

    // The lock is released while sleeping over a piece, so the bridge's writes are not blocked by
    // the slow read.
    void read() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // The wait ends with an empty queue only when closing, so this exits only after every
            // queued piece has been read.
            if (queue_.empty()) return;
            std::string piece = std::move(queue_.front());
            queue_.pop_front();
            reading_ = true;
            lock.unlock();
            std::this_thread::sleep_for(per_piece_);
            lock.lock();
            reading_ = false;
            bytes_ += piece;
            queued_ -= piece.size();
            // The stored resume fires once the queue falls to half of room or below; with 1 MiB of
            // room, that is at 512 KiB. std::exchange clears resume_ before the call, so each
            // stored resume runs only once.
            if (resume_ && queued_ <= room_ / 2) std::exchange(resume_, nullptr)();
            changed_.notify_all();
        }
    }

    const std::size_t room_;
    const std::chrono::microseconds per_piece_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::size_t queued_ = 0;
    std::size_t peak_queued_ = 0;
    std::function<void()> resume_;
    int opened_ = 0;
    int waits_ = 0;
    std::string bytes_;
    std::string answer_;
    bool with_body_ = false;
    bool whole_ = false;
    bool finished_ = false;
    bool reading_ = false;
    bool closing_ = false;
    std::thread reader_;  // last: starts once everything it uses exists
};

// Numbered lines: a body whose every byte and its order can be checked, and which packs well.
std::string catalogue_text(std::size_t size) {
    std::string text;
    // The 32 extra bytes cover the last line, which can overshoot size before the cut.
    text.reserve(size + 32);
    for (int line = 0; text.size() < size; ++line) text += "<entry>" + std::to_string(line) + "</entry>\n";
    // Cuts the overshoot, so the last entry may end mid-line. For example, a size of 10 gives
    // "<entry>0</".
    text.resize(size);
    return text;
}

enum class Framing { Length, Chunked, Gzip, GzipChunked };

// The Length case sends the body as it is, with no transfer or content coding headers. The other
// cases add chunking and/or gzip around the same body.
support::ScriptedResponse framed(Framing framing, const std::string& body) {
    support::RawHeaders headers{{"Content-Type", "application/atom+xml"}};
    switch (framing) {
        case Framing::Length:
            return {.headers = headers, .body = body};
        case Framing::Chunked:
            headers.emplace_back("Transfer-Encoding", "chunked");
            return {.headers = headers, .body = support::chunked(body)};
        case Framing::Gzip:
            headers.emplace_back("Content-Encoding", "gzip");
            return {.headers = headers, .body = support::gzip_compress(body)};
        case Framing::GzipChunked:
            headers.emplace_back("Content-Encoding", "gzip");
            headers.emplace_back("Transfer-Encoding", "chunked");
            return {.headers = headers, .body = support::chunked(support::gzip_compress(body))};
    }
    // Reached only for a value outside the enum, and it keeps the function from ending without a
    // return.
    return {};
}

std::string framing_name(Framing framing) {
    switch (framing) {
        case Framing::Length:
            return "length";
        case Framing::Chunked:
            return "chunked";
        case Framing::Gzip:
            return "gzip";
        case Framing::GzipChunked:
            return "gzip_chunked";
    }
    return "";
}

class BodySizes : public ::testing::TestWithParam<std::tuple<Framing, std::size_t>> {};

TEST_P(BodySizes, FromOneMiBGoToThePageWhileTheyArriveAndBelowItComeWhole) {
    // The sizes test one byte below the 1 MiB threshold, exactly at it, and a size well above it
    // that is not a round number.
    const auto [framing, size] = GetParam();
    const std::string body = catalogue_text(size);
    const support::ScriptedResponse response = framed(framing, body);
    support::LoopbackHttpServer server([&response](const support::RecordedRequest&) { return response; });
    ReadingPage page(4 * kMiB, 0us);
    NetworkBridge bridge;
    // The bridge gets both the whole callback and the sink opener. Which one it uses is what this
    // test checks.
    bridge.request({.url = server.url("/feed")}, page.whole(), page.opener());
    const std::optional<ReadingPage::Read> read = page.wait_read();
    ASSERT_TRUE(read) << "no answer";

    nlohmann::json answer = nlohmann::json::parse(read->answer);
    const std::string body_b64 = answer["body_b64"];
    // The body is removed and checked separately, so the rest of the answer can be compared as one
    // object.
    answer.erase("body_b64");
    EXPECT_EQ(answer, nlohmann::json({{"ok", true},
                                      {"status", 200},
                                      {"content_type", "application/atom+xml"},
                                      {"final_url", server.url("/feed")},
                                      {"error", nullptr}}));
    if (size < kMiB) {
        EXPECT_TRUE(read->whole);
        EXPECT_EQ(read->opened, 0);
        // EXPECT_TRUE on the comparison, with only the length printed, keeps a failure from
        // dumping up to a MiB of text.
        EXPECT_TRUE(body_b64 == base64_encode(body)) << body_b64.size() << " base64 characters";
    } else {
        EXPECT_FALSE(read->whole);
        EXPECT_EQ(read->opened, 1);
        EXPECT_TRUE(read->with_body);
        EXPECT_EQ(body_b64, "");
        EXPECT_TRUE(read->bytes == body) << read->bytes.size() << " bytes read of " << body.size();
    }
}

// Four framings times three sizes make 12 cases, with names such as "gzip_chunked_5242887".
INSTANTIATE_TEST_SUITE_P(Framings, BodySizes,
                         ::testing::Combine(::testing::Values(Framing::Length, Framing::Chunked,
                                                              Framing::Gzip, Framing::GzipChunked),
                                            ::testing::Values(kMiB - 1, kMiB, 5 * kMiB + 7)),
                         [](const auto& info) {
                             return framing_name(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

struct PackedBody {
    const char* name;
    std::function<support::ScriptedResponse()> response;
};

void PrintTo(const PackedBody& c, std::ostream* os) { *os << c.name; }

class PackedBodies : public ::testing::TestWithParam<PackedBody> {};

// A few KiB of gzip or brotli unpack to MiB at once: the decoding itself waits for the page, so what
// is queued for it stays near its room instead of growing with what one piece of the transfer holds.
TEST_P(PackedBodies, UnpackNoFasterThanThePageReads) {
    const support::ScriptedResponse response = GetParam().response();
    support::LoopbackHttpServer server([&response](const support::RecordedRequest&) { return response; });
    // With 1 MiB of room and 100 µs per piece, the page reads slowly, so a 64 MiB decoded body
    // must hit the room limit.
    ReadingPage page(kMiB, 100us);
    NetworkBridge bridge;
    bridge.request({.url = server.url("/zeros")}, page.whole(), page.opener());
    const std::optional<ReadingPage::Read> streamed = page.wait_read();
    ASSERT_TRUE(streamed) << "no answer";
    const ReadingPage::Read& read = *streamed;
    ASSERT_FALSE(read.whole);
    EXPECT_EQ(nlohmann::json::parse(read.answer)["error"], nullptr) << read.answer;
    EXPECT_EQ(read.bytes.size(), 64 * kMiB);
    EXPECT_EQ(read.bytes.find_first_not_of('\0'), std::string::npos);
    // Shows that the bridge reached the room limit and waited at least once.
    EXPECT_GT(read.waits, 0);
    // The first MiB, held until the body is known to be large, and one slice of decoded bytes.
    EXPECT_LE(read.peak_queued, kMiB + (128 << 10));
}

INSTANTIATE_TEST_SUITE_P(Codings, PackedBodies,
                         ::testing::Values(PackedBody{"gzip",
                                                      [] {
                                                          return support::ScriptedResponse{
                                                              .headers = {{"Content-Encoding", "gzip"}},
                                                              .body = support::gzip_of_zeros(64 * kMiB)};
                                                      }},
                                           PackedBody{"br_chunked",
                                                      [] {
                                                          return support::ScriptedResponse{
                                                              .headers = {{"Content-Encoding", "br"},
                                                                          {"Transfer-Encoding", "chunked"}},
                                                              .body = support::chunked(
                                                                  support::brotli_of_zeros(64 * kMiB))};
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lirva::services
