/*
 * Builds a modal GTK message dialog with no stock buttons, adds the buttons the caller chose with
 * labels the options may override, and shows it without waiting. The caller's function is wrapped
 * in a OnceCallback whose fallback is false and given to the response handler. An OK or Yes
 * response reports true and any other response reports false. If the wrapper is destroyed without
 * being called, its fallback reports false.
 */
#include "message_box.h"

#include "gobject_ptr.h"
#include "once_callback.h"

namespace gantry::modules {
namespace {

// Info falls through to the default, and so would any value the switch does not list.
GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::Warning:
            return GTK_MESSAGE_WARNING;
        case MessageKind::Error:
            return GTK_MESSAGE_ERROR;
        case MessageKind::Question:
            return GTK_MESSAGE_QUESTION;
        case MessageKind::Info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

const char* label_or(const std::optional<std::string>& label, const char* fallback) {
    return label ? label->c_str() : fallback;
}

void add_buttons(GtkDialog* dialog, const MessageOptions& o, MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            gtk_dialog_add_button(dialog, label_or(o.ok_label, "_OK"), GTK_RESPONSE_OK);
            break;
        // In both two-button cases the negative button is added first, so it comes before the
        // affirmative one. ok_label and cancel_label also relabel Yes and No.
        case MessageButtons::OkCancel:
            gtk_dialog_add_button(dialog, label_or(o.cancel_label, "_Cancel"), GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(dialog, label_or(o.ok_label, "_OK"), GTK_RESPONSE_OK);
            break;
        case MessageButtons::YesNo:
            gtk_dialog_add_button(dialog, label_or(o.cancel_label, "_No"), GTK_RESPONSE_NO);
            gtk_dialog_add_button(dialog, label_or(o.ok_label, "_Yes"), GTK_RESPONSE_YES);
            break;
    }
}

}  // namespace

void show_message_box(GtkWindow* parent, const MessageOptions& options, MessageButtons buttons,
                      std::function<void(bool)> done) {
    GtkWidget* box =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               message_type(options.kind), GTK_BUTTONS_NONE, "%s", options.message.c_str());
    if (options.title) gtk_window_set_title(GTK_WINDOW(box), options.title->c_str());
    add_buttons(GTK_DIALOG(box), options, buttons);
    gtk::connect_signal(
        box, "response",
        +[](GtkDialog* dialog, gint response, OnceCallback<bool>* answer) {
            (*answer)(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
            // The answer has already cleared the wrapped function by this point, so if destroying
            // the dialog later drops the wrapper, no second call with the fallback follows.
            gtk_widget_destroy(GTK_WIDGET(dialog));
        },
        OnceCallback<bool>(std::move(done), false));
    gtk_widget_show(box);
}

}  // namespace gantry::modules
