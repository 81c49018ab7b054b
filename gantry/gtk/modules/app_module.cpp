/*
 * Answers the page's "app" commands from a fixed table of name and function pairs, searched in
 * order by name. Each function builds a JSON value from the app's Context, and the result, value
 * or error, settles the call's responder. A command missing from the table returns false and
 * leaves the call unanswered here.
 */
#include <algorithm>
#include <iterator>

#include "core_families.h"
#include "gantry/args.h"
#include "gantry/modules/core_modules.h"

namespace gantry::modules {
namespace {

// Checks that the call names an event and carries the given handle key, rejecting the call with
// the decoder's error when either is missing; otherwise it answers null.
base::Result<Json> listener_call(std::string_view command, const Payload& payload,
                                 std::string_view handle_key) {
    const ArgDecoder args(command, payload);
    if (auto event = args.text("event"); !event) return tl::unexpected(event.error());
    if (auto handle = args.value(handle_key); !handle) return tl::unexpected(handle.error());
    // The only application-level event (the back button) exists on mobile systems; nothing is ever
    // sent here, so a listener needs no keeping.
    return Json(nullptr);
}

using Answer = base::Result<Json> (*)(const Context&, std::string_view command, const Payload&);
struct Command {
    std::string_view name;
    Answer answer;
};

// Every entry ignores the payload except the two listener commands.
constexpr Command commands[] = {
    {"bundle_type",
     [](const Context&, std::string_view, const Payload&) -> base::Result<Json> { return Json(nullptr); }},
    {"identifier",
     [](const Context& c, std::string_view, const Payload&) -> base::Result<Json> {
         return Json(c.identifier);
     }},
    {"name",
     [](const Context& c, std::string_view, const Payload&) -> base::Result<Json> {
         // The product name wins; an empty one falls back to the package name.
         return Json(c.product_name.empty() ? c.package.name : c.product_name);
     }},
    {"version",
     [](const Context& c, std::string_view, const Payload&) -> base::Result<Json> {
         return Json(c.version.to_string());
     }},
    {"gantry_version",
     [](const Context&, std::string_view, const Payload&) -> base::Result<Json> {
         return Json(std::string(gantry_version));
     }},
    {"supports_multiple_windows",
     [](const Context&, std::string_view, const Payload&) -> base::Result<Json> { return Json(true); }},
    {"register_listener", [](const Context&, std::string_view command,
                             const Payload& p) { return listener_call(command, p, "handler"); }},
    {"remove_listener", [](const Context&, std::string_view command,
                           const Payload& p) { return listener_call(command, p, "channelId"); }},
};

class AppModule final : public Plugin {
  public:
    std::string_view name() const override { return "app"; }
    // Returns true for every listed command, even when its answer is an error, because the
    // responder has then been settled.
    bool invoke(App& app, std::string_view command, Invoke& call) override {
        const auto* found = std::find_if(std::begin(commands), std::end(commands),
                                         [command](const Command& c) { return c.name == command; });
        if (found == std::end(commands)) return false;
        auto value = found->answer(app.context(), command, call.payload);
        call.responder.settle(value);
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> app_module() { return std::make_unique<AppModule>(); }

}  // namespace gantry::modules
