/*
 * Implements the "dialog" plugin: message boxes and file choosers opened on the main thread,
 * parented to the calling window's GtkWindow, each answering the page at most once through a
 * OnceCallback. Its init script replaces window.alert and window.confirm with calls to the
 * plugin's message and confirm commands. pick_folder offers native code an unparented folder
 * chooser, posted to the main thread, with the same once-only answer.
 */
#include "gantry/modules/dialog.h"

#include <memory>

#include "file_chooser.h"
#include "message_box.h"
#include "once_callback.h"

namespace gantry::modules {
namespace {

// alert answers at once and swallows a refusal; confirm hands back the promise of the answer.
constexpr const char* alert_confirm_script = R"JS(
(function () {
  const internals = window.__GANTRY_INTERNALS__;
  if (!internals) return;
  const send = function (command, message) {
    return internals.invoke('plugin:dialog|' + command, { message: message === undefined ? '' : String(message) });
  };
  window.alert = function (message) {
    send('message', message).catch(function () {});
  };
  window.confirm = async function (message) {
    return send('confirm', message);
  };
})();
)JS";

// Yields null when the window is gone or its handle cannot be had.
GtkWindow* parent_of(App& app, const std::string& label) {
    Window* window = app.window(label);
    auto handle = window ? window->native_handle() : base::Result<void*>(base::fail("no window"));
    return handle ? GTK_WINDOW(*handle) : nullptr;
}

// Answers the page exactly once: with the value, or null when the box goes away unanswered.
std::function<void(Json)> answer_once(const Responder& responder) {
    auto once =
        std::make_shared<OnceCallback<Json>>([responder](Json value) { responder.resolve(value); }, nullptr);
    return [once](Json value) { (*once)(std::move(value)); };
}

// No path gives null; otherwise ["/a","/b"] stays a list when many is set and becomes "/a" when it
// is not.
Json answer_of(const std::vector<std::string>& paths, bool many) {
    if (paths.empty()) return nullptr;
    return many ? Json(paths) : Json(paths.front());
}

class Dialog final : public Plugin {
  public:
    std::string_view name() const override { return "dialog"; }

    std::vector<std::string> init_scripts() const override { return {alert_confirm_script}; }

    // Returns false only for an unknown command; a known one returns true even when it rejects,
    // since the call has then been answered.
    bool invoke(App& app, std::string_view command, Invoke& call) override {
        if (command == "message") return box(app, call, "message", MessageKind::Info, MessageButtons::Ok);
        if (command == "ask") return box(app, call, "ask", MessageKind::Question, MessageButtons::YesNo);
        if (command == "confirm")
            return box(app, call, "confirm", MessageKind::Question, MessageButtons::OkCancel);
        if (command == "open") return chooser(app, call, "open", ChooserAction::Open);
        if (command == "save") return chooser(app, call, "save", ChooserAction::Save);
        return false;
    }

  private:
    static bool box(App& app, Invoke& call, std::string_view command, MessageKind kind,
                    MessageButtons buttons) {
        // Options are parsed before the hop to the main thread, so bad arguments are rejected at
        // once.
        auto options = message_options(command, call.payload, kind);
        if (!options) {
            call.responder.reject_text(options.error().message);
            return true;
        }
        auto answer = answer_once(call.responder);
        // A plain message answers null when it is closed; the questions answer the choice.
        const bool question = buttons != MessageButtons::Ok;
        // Copies of the label and options are captured, not the call, which is held only by
        // reference.
        app.run_on_main(
            [&app, label = call.window_label, options = std::move(*options), buttons, question, answer] {
                // An Ok-only box answers null whatever is pressed; the two question boxes answer
                // true or false.
                show_message_box(parent_of(app, label), options, buttons, [answer, question](bool accepted) {
                    answer(question ? Json(accepted) : Json(nullptr));
                });
            });
        return true;
    }

    static bool chooser(App& app, Invoke& call, std::string_view command, ChooserAction action) {
        auto options = file_dialog_options(command, call.payload);
        if (!options) {
            call.responder.reject_text(options.error().message);
            return true;
        }
        auto answer = answer_once(call.responder);
        // Several paths come back only for Open; a save with multiple set still answers a single
        // path.
        const bool many = options->multiple && action == ChooserAction::Open;
        app.run_on_main(
            [&app, label = call.window_label, options = std::move(*options), action, many, answer] {
                show_file_chooser(
                    parent_of(app, label), action, options,
                    [answer, many](std::vector<std::string> paths) { answer(answer_of(paths, many)); });
            });
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> dialog() { return std::make_unique<Dialog>(); }

// done receives nullopt when no folder is chosen.
void pick_folder(App& app, std::function<void(std::optional<std::string>)> done) {
    using Folder = std::optional<std::string>;
    auto once = std::make_shared<OnceCallback<Folder>>(std::move(done), std::nullopt);
    app.post_main([once] {
        FileDialogOptions defaults;
        defaults.directory = true;
        show_file_chooser(nullptr, ChooserAction::Open, defaults, [once](std::vector<std::string> paths) {
            (*once)(paths.empty() ? Folder{} : Folder(std::move(paths.front())));
        });
    });
}

}  // namespace gantry::modules
