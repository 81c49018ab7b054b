// Sign-in redirects and requests free of the browser's cross-origin rules.
#include "lib/commands/bodies.h"
#include "lib/commands/command.h"
#include "lib/sign_in.h"
#include "lib/state.h"
#include "platform/open_url.h"
#include "services/network_bridge/network_bridge.h"

namespace lirva::commands {

using gantry::App;
using gantry::ArgDecoder;
using gantry::Invoke;

namespace {

// A large body reaches the page while it arrives; the page puts it into the answer's body_b64.
class StreamedBody final : public services::BodySink {
  public:
    explicit StreamedBody(const gantry::Responder& responder)
        : stream_(std::make_shared<gantry::AnswerStream>()) {
        responder.stream(stream_);
    }
    ~StreamedBody() override {
        if (!stream_->finished()) stream_->finish(false, "\"the call was dropped without an answer\"", "");
    }
    StreamedBody(const StreamedBody&) = delete;
    StreamedBody& operator=(const StreamedBody&) = delete;

    bool write(std::string_view bytes) override { return stream_->write(bytes); }
    bool wait_for_room(std::function<void()> resume) override {
        return stream_->wait_for_room(std::move(resume));
    }
    void finish(std::string answer_json, bool with_body) override {
        stream_->finish(true, answer_json, with_body ? "body_b64" : "");
    }

  private:
    std::shared_ptr<gantry::AnswerStream> stream_;
};

}  // namespace

void open_auth(App& app, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    auto decoded = all_args(calling_window(app, call), a.text("url"), a.port("port"));
    if (!decoded) return call.responder.reject_text(decoded.error().message);
    auto& [window, url, port] = *decoded;
    // The responder starts before the address is checked, and stays when the check or the browser fails.
    start_sign_in_once(app, window->label(), port);
    if (!url.starts_with("https://") && !url.starts_with("http://"))
        return call.responder.reject_text("refusing to open a non-http url");
    if (auto opened = platform::open_url(url); !opened)
        return call.responder.reject_text("ShellExecute failed (" + opened.error().message + ")");
    call.responder.resolve(nullptr);
}

void opds_request(App&, Invoke& call) {
    const ArgDecoder a(call.command, call.payload);
    auto decoded = all_args(a.text("url"), a.optional_text("method"), a.optional_text_map("headers"),
                            a.optional_text("bodyB64"), a.optional_flag("insecure"));
    if (!decoded) return call.responder.reject_text(decoded.error().message);
    auto& [url, method, headers, body_b64, insecure] = *decoded;
    services::OpdsRequest request{std::move(url), std::move(method), std::move(headers), std::move(body_b64),
                                  insecure};
    // The bridge's own thread waits for the network; this worker is free again at once.
    services::OpenBody open_body;
    if (call.responder.can_stream())
        open_body = [responder = call.responder] { return std::make_unique<StreamedBody>(responder); };
    NETWORK_BRIDGE->request(
        request,
        [responder = call.responder](std::string answer) { responder.resolve_raw(std::move(answer)); },
        std::move(open_body));
}

}  // namespace lirva::commands
