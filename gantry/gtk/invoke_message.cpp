// The page's command channel for small JSON calls: a script message "<command>\n<JSON arguments>" to
// the handler "gantryInvoke", answered with "1" or "0" (resolve or reject) followed by the JSON value.
// A message handler round trip costs about half a custom-scheme fetch.
#include <jsc/jsc.h>

#include "gobject_ptr.h"
#include "gtk_app.h"
#include "invoke_channel.h"

namespace gantry::gtk {
namespace {

// Answers from this size on travel as an object holding the flag and the text apart.
constexpr std::size_t kLargeAnswer = std::size_t{1} << 20;

struct HeldReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    HeldReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    ~HeldReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;

    // The page fetches a streamed answer from the channel scheme with this ticket.
    void send_ticket(std::uint64_t ticket) const {
        auto value = GRef<JSCValue>::adopt(jsc_value_new_number(context, double(ticket)));
        webkit_script_message_reply_return_value(reply, value.get());
    }

    void send(bool resolved, std::string json) const {
        if (json.size() < kLargeAnswer) {
            const std::string text = (resolved ? "1" : "0") + json;
            auto value = GRef<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
            webkit_script_message_reply_return_value(reply, value.get());
            return;
        }
        // A large answer is not copied to carry its flag, and its text is read from the bytes it
        // already has: the engine makes a string from bytes several times faster than from a C string.
        auto* held = new std::string(std::move(json));
        GBytesPtr bytes(g_bytes_new_with_free_func(
            held->data(), held->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, held));
        auto text = GRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
        bytes.reset();
        auto flag = GRef<JSCValue>::adopt(jsc_value_new_boolean(context, resolved));
        auto value = GRef<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
        jsc_value_object_set_property(value.get(), "resolved", flag.get());
        jsc_value_object_set_property(value.get(), "json", text.get());
        webkit_script_message_reply_return_value(reply, value.get());
    }
};

// Taken as bytes so that a NUL inside the text cannot cut it short.
std::string message_text(JSCValue* value) {
    if (!jsc_value_is_string(value)) return {};
    GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

}  // namespace

void GtkApp::handle_invoke_message(WebKitUserContentManager* content, JSCValue* value,
                                   WebKitScriptMessageReply* reply) {
    auto held = std::make_shared<HeldReply>(reply, jsc_value_get_context(value));
    GtkWebWindow* window = window_for_content(content);
    const std::string label = window ? window->label() : std::string();
    Responder responder(
        [this, held](bool resolved, std::string json) {
            run_on_main([held, resolved, json = std::move(json)]() mutable {
                held->send(resolved, std::move(json));
            });
        },
        [this, held, label](std::shared_ptr<AnswerStream> stream) {
            run_on_main([this, held, label, stream = std::move(stream)]() mutable {
                held->send_ticket(held_answers_.hold({label, std::move(stream)}));
            });
        });
    if (!window || !is_app_page(webkit_web_view_get_uri(window->webview()))) {
        responder.reject_text("invoke is only for the application's page");
        return;
    }
    std::string text = message_text(value);
    const std::size_t newline = text.find('\n');
    if (newline == std::string::npos) {
        responder.reject_text("the invoke message is not a command call");
        return;
    }
    std::string command = text.substr(0, newline);
    auto payload = decode_payload(text.substr(newline + 1), false);
    if (!payload) {
        responder.reject_text(payload.error().message);
        return;
    }
    router_.route(*this, Invoke{std::move(command), std::move(*payload), window->label(), true, responder});
}

}  // namespace gantry::gtk
