#pragma once
// Sole owner of one handle of the system kept as an opaque value: a descriptor, a Windows HANDLE or a
// SOCKET. Close is the system's call for that kind of handle. Beside UniqueFd, which stays the plain
// descriptor owner, this lets a layer keep its handles without naming the system's types in headers.
#include <cstdint>
#include <utility>

namespace base {

// Wide enough for a descriptor, a HANDLE and a SOCKET. All bits set means none on both systems: it is
// -1, INVALID_HANDLE_VALUE and INVALID_SOCKET alike. A call that reports failure as a null HANDLE is
// checked before its value is adopted.
using NativeHandle = std::uintptr_t;
inline constexpr NativeHandle kNoHandle = ~NativeHandle{0};

template <void (*Close)(NativeHandle)>
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(NativeHandle native) : native_(native) {}
    UniqueHandle(UniqueHandle&& other) noexcept : native_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    NativeHandle native() const { return native_; }
    bool valid() const { return native_ != kNoHandle; }
    explicit operator bool() const { return valid(); }
    NativeHandle release() { return std::exchange(native_, kNoHandle); }
    void reset(NativeHandle native = kNoHandle) {
        NativeHandle old = std::exchange(native_, native);
        if (old != kNoHandle) Close(old);
    }

  private:
    NativeHandle native_ = kNoHandle;
};

}  // namespace base
