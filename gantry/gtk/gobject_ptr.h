#pragma once
// Ownership of GLib and GObject resources: adopting and retaining are two visible words, and there is
// no implicit constructor from a raw pointer.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace gantry::gtk {

template <class T>
class GRef {
public:
    GRef() = default;
    static GRef adopt(T* object) { return GRef(object); }
    static GRef retain(T* object) {
        if (object) g_object_ref(object);
        return GRef(object);
    }
    GRef(const GRef& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GRef() {
        if (object_) g_object_unref(object_);
    }
    T* get() const { return object_; }
    T* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit GRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// For out-parameters: `GErrorOut error; call(..., error.out()); if (error) ...`.
class GErrorOut {
public:
    GError** out() { return &raw_; }
    ~GErrorOut() {
        if (raw_) g_error_free(raw_);
    }
    explicit operator bool() const { return raw_ != nullptr; }
    const char* message() const { return raw_ ? raw_->message : ""; }

private:
    GError* raw_ = nullptr;
};

struct GBytesDeleter {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// Connects a signal to a heap-held callable that dies with the connection.
template <class F, class Fn>
gulong connect_signal(gpointer instance, const char* signal, Fn trampoline, F callable) {
    auto* held = new F(std::move(callable));
    return g_signal_connect_data(
        instance, signal, G_CALLBACK(trampoline), held, [](gpointer data, GClosure*) { delete static_cast<F*>(data); },
        GConnectFlags(0));
}

}  // namespace gantry::gtk
