#pragma once
// A value behind a mutex that is broken for good when a holder unwinds while holding it.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace base {

template <class T>
class Guarded {
public:
    class Lock {
    public:
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }
        Lock(Lock&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (!owner_) return;
            if (std::uncaught_exceptions() > exceptions_) owner_->broken_ = true;
            owner_->mutex_.unlock();
        }

    private:
        friend class Guarded;
        explicit Lock(Guarded* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
        Guarded* owner_;
        int exceptions_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    // Waits for the lock; empty when the mutex is broken (it is released again at once).
    std::optional<Lock> lock() {
        mutex_.lock();
        return checked();
    }

    // Does not wait; empty when the lock is held elsewhere or broken.
    std::optional<Lock> try_lock() {
        if (!mutex_.try_lock()) return std::nullopt;
        return checked();
    }

    // For tests of the broken-mutex rules.
    void break_for_test() {
        std::lock_guard g(mutex_);
        broken_ = true;
    }

private:
    std::optional<Lock> checked() {
        if (broken_) {
            mutex_.unlock();
            return std::nullopt;
        }
        return Lock(this);
    }

    std::mutex mutex_;
    bool broken_ = false;
    T value_{};
};

}  // namespace base
