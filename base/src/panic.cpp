/*
 * Keeps the process-wide panic hook behind a mutex and turns failures into panics. panic and
 * panic_info run a copy of the hook, then end the process on the thread marked as main or throw
 * PanicUnwind anywhere else, and catch_panic sends whatever its body throws down that same path.
 * The first set_panic_hook also installs a terminate handler, which reports an exception reaching
 * a thread's top through the hook and exits with status 101.
 */
#include "base/panic.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

namespace base {
namespace {

void print_panic(const PanicInfo& info) {
    char name[32] = "<unnamed>";
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::fprintf(stderr, "thread '%s' panicked at %s:%u:\n%s\n", name, info.file.c_str(), info.line,
                 info.message ? info.message->c_str() : "Box<dyn Any>");
    std::fflush(stderr);
}

std::mutex hook_mutex;
PanicHook& hook_slot() {
    // A function-local static, so the slot is built on first use and holds print_panic until a
    // hook is set.
    static PanicHook hook = print_panic;
    return hook;
}

std::thread::id& main_thread() {
    static std::thread::id id;
    return id;
}

// Answers a copy, so the hook runs without hook_mutex held and a hook that sets or takes the hook
// cannot deadlock.
PanicHook current_hook() {
    std::lock_guard guard(hook_mutex);
    return hook_slot();
}

// An exception that escapes a thread's top is a panic of that thread, as in design.md.
// An exception that reaches the top of a thread is named after the thread, the one place known here.
std::string thread_place() {
    char name[32] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string("thread ") + (name[0] ? name : "<unnamed>");
}

[[noreturn]] void on_terminate() {
    PanicInfo info{std::nullopt, thread_place(), 0};
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            info.message = e.what();
        } catch (...) {
        }
    }
    if (auto hook = current_hook()) hook(info);
    std::_Exit(101);
}

}  // namespace

PanicHook take_panic_hook() {
    std::lock_guard guard(hook_mutex);
    PanicHook previous = std::move(hook_slot());
    hook_slot() = print_panic;
    // An empty hook left by set_panic_hook with an empty function is answered as the default
    // printer, so callers always get something callable.
    return previous ? previous : PanicHook(print_panic);
}

void set_panic_hook(PanicHook hook) {
    std::lock_guard guard(hook_mutex);
    hook_slot() = std::move(hook);
    static std::once_flag terminate_once;
    // Only the first call installs the terminate handler; until some hook is set, std::terminate
    // keeps its default behaviour.
    std::call_once(terminate_once, [] { std::set_terminate(on_terminate); });
}

void mark_main_thread() { main_thread() = std::this_thread::get_id(); }

bool on_main_thread() { return main_thread() == std::this_thread::get_id(); }

void panic_info(PanicInfo info) {
    if (auto hook = current_hook()) hook(info);
    // The event loop's C frames cannot be unwound through, so a panic there ends the process.
    if (on_main_thread()) {
        // _Exit runs no atexit handlers and flushes no streams, so buffered stdio output is
        // flushed here first.
        std::fflush(nullptr);
        std::_Exit(101);
    }
    throw PanicUnwind{};
}

void panic(std::string message, Location where) {
    panic_info(PanicInfo{std::move(message), where.file, where.line});
}

bool catch_panic(const std::function<void()>& body, Location where) noexcept {
    try {
        body();
        return true;
    } catch (const PanicUnwind&) {
        return false;
    } catch (const std::exception& e) {
        try {
            // On the main thread panic ends the process and never comes back; elsewhere its
            // PanicUnwind is caught right here, which keeps the function noexcept.
            panic(e.what(), where);
        } catch (const PanicUnwind&) {
        }
        return false;
    } catch (...) {
        try {
            // A thrown value that is no std::exception has no text, so the hook sees an empty
            // message.
            panic_info(PanicInfo{std::nullopt, where.file, where.line});
        } catch (const PanicUnwind&) {
        }
        return false;
    }
}

}  // namespace base
