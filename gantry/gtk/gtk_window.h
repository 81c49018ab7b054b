/*
 * Declares the GTK form of the app's Window: one top-level GtkWindow holding one WebKit web view,
 * whose window events go to an EventSink callback given at construction. Copying is deleted
 * because each object holds raw GTK and WebKit pointers. destroyed() reports whether window_ has
 * been cleared to null, so callers can test it before touching GTK.
 */
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "gantry/app.h"

namespace gantry::gtk {

// One top-level window holding one web view.
class GtkWebWindow final : public Window {
public:
    using EventSink = std::function<void(GtkWebWindow&, const WindowEvent&)>;

    GtkWebWindow(const WindowConfig& config, std::string app_id, WebKitWebView* webview, const Icon& icon,
                 EventSink events);
    ~GtkWebWindow() override;
    GtkWebWindow(const GtkWebWindow&) = delete;
    GtkWebWindow& operator=(const GtkWebWindow&) = delete;

    const std::string& label() const override { return label_; }
    std::string title() const override;
    base::Result<void> set_title(std::string_view title) override;
    base::Result<void> set_focus() override;
    base::Result<void> unminimize() override;
    void eval(std::string script) override;
    base::Result<void*> native_handle() const override;
    base::Result<void> set_effects(const Effects& effects) override;
    BackdropSupport backdrop_support() const override;
    base::Result<void> set_progress_bar(ProgressState state, std::optional<std::uint64_t> progress) override;

    WebKitWebView* webview() const { return webview_; }
    void load(const std::string& uri);
    void show();
    bool destroyed() const { return window_ == nullptr; }

private:
    void apply_config(const WindowConfig& config, const Icon& icon);
    void connect_events();
    void emit(WindowEventKind kind);

    std::string label_;
    std::string app_id_;
    bool visible_ = true;
    GtkWindow* window_ = nullptr;     // owned by GTK's toplevel list until destroyed
    WebKitWebView* webview_ = nullptr;  // owned by the window
    // Receives this window and each event it emits.
    EventSink events_;
    int last_width_ = 0, last_height_ = 0, last_x_ = 0, last_y_ = 0;
};

}  // namespace gantry::gtk
