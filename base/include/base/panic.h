#pragma once
// A panic is the fatal failure of one thread: the process-wide hook runs, then the thread unwinds
// (a worker thread ends, the main thread ends the process with status 101).
#include <functional>
#include <optional>
#include <string>

namespace base {

struct PanicInfo {
    std::optional<std::string> message;  // empty when the payload carried no text
    std::string file;
    unsigned line = 0;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// The place of a panic as the build recorded it; the builtins work with both GCC and clang.
struct Location {
    const char* file;
    unsigned line;
    static constexpr Location current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return {file, line};
    }
};

// Thrown by panic() after the hook ran; deliberately not a std::exception so ordinary handlers
// do not swallow it.
struct PanicUnwind {};

// Takes the current hook out (the default one prints to standard error) and leaves the default in place.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// The thread that runs the event loop; a panic there ends the process.
void mark_main_thread();
bool on_main_thread();

[[noreturn]] void panic(std::string message, Location where = Location::current());
[[noreturn]] void panic_info(PanicInfo info);

// Runs body; a panic or an escaping exception becomes a panic of this thread and is contained here.
// An exception has no place of its own, so its panic names `where`: by default the caller's place,
// the thread or command whose body this is. Answers false when the body panicked.
bool catch_panic(const std::function<void()>& body, Location where = Location::current()) noexcept;

}  // namespace base
