#pragma once
// Sole owner of one reference to a COM object; released with it.
#include <unknwn.h>

#include <utility>

namespace lirva::platform {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    // Where a creating call puts its new reference, as the untyped out-parameter those calls take.
    void** out() {
        reset();
        return reinterpret_cast<void**>(&object_);
    }

  private:
    void reset(T* object = nullptr) {
        if (object_) object_->Release();
        object_ = object;
    }
    T* object_ = nullptr;
};

}  // namespace lirva::platform
