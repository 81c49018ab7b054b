#pragma once
// A window of the real toolkit behind the fake window interface, for the cases that need a display.
#include <gtk/gtk.h>

#include "fake_app.h"

namespace gantry::test_support {

class GtkTestWindow final : public FakeWindow {
  public:
    explicit GtkTestWindow(std::string label = "main")
        : FakeWindow(std::move(label)), window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
        gtk_window_set_default_size(window_, 400, 300);
    }
    ~GtkTestWindow() override { gtk_widget_destroy(GTK_WIDGET(window_)); }
    std::string title() const override {
        const char* t = gtk_window_get_title(window_);
        return t ? t : "";
    }
    base::Result<void*> native_handle() const override { return static_cast<void*>(window_); }
    GtkWindow* gtk() const { return window_; }

  private:
    GtkWindow* window_;
};

}  // namespace gantry::test_support
