#pragma once
// A completion that runs exactly once: with the value given, or with a fallback when it is dropped
// uncalled (a dialog destroyed without an answer, work discarded at shutdown).
#include <functional>
#include <utility>

namespace gantry::modules {

template <class T>
class OnceCallback {
  public:
    OnceCallback(std::function<void(T)> fn, T fallback)
        : fn_(std::move(fn)), fallback_(std::move(fallback)) {}
    OnceCallback(OnceCallback&& other) noexcept
        : fn_(std::exchange(other.fn_, nullptr)), fallback_(std::move(other.fallback_)) {}
    OnceCallback(const OnceCallback&) = delete;
    OnceCallback& operator=(const OnceCallback&) = delete;
    OnceCallback& operator=(OnceCallback&&) = delete;
    ~OnceCallback() {
        if (fn_) fn_(std::move(fallback_));
    }

    void operator()(T value) {
        if (auto fn = std::exchange(fn_, nullptr)) fn(std::move(value));
    }

  private:
    std::function<void(T)> fn_;
    T fallback_;
};

}  // namespace gantry::modules
