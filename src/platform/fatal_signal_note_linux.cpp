#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/fatal_line.h"
#include "platform/fatal_signal_note.h"

namespace lirva::platform {
namespace {

struct FatalSignal {
    int number;
    const char* name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
};

// Filled once before the handlers are installed and only read by them.
char note_path[4096];
char note_version[64];
std::uint64_t note_cap = 0;
std::atomic_flag note_written = ATOMIC_FLAG_INIT;
// A stack overflow leaves no stack for the handler, so the main thread gets one of its own.
alignas(16) char alternate_stack[64 * 1024];

std::uint64_t now_millis() noexcept {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
    return std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
}

const char* name_of(int number) noexcept {
    for (const auto& s : kFatalSignals)
        if (s.number == number) return s.name;
    return "?";
}

// open, fstat, write and close are async-signal-safe; nothing here allocates or locks.
void append_line(int number) noexcept {
    int fd = ::open(note_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0644);
    if (fd < 0) return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::uint64_t(info.st_size) < note_cap) {
        const FatalLine line = fatal_line(now_millis(), note_version, number, name_of(number));
        [[maybe_unused]] ssize_t written = ::write(fd, line.bytes, line.size);
    }
    ::close(fd);
}

// SA_RESETHAND has put the default action back and SA_NODEFER lets the raised signal through, so the
// process ends here as it would have without the note.
void on_fatal_signal(int number) {
    if (!note_written.test_and_set()) append_line(number);
    ::raise(number);
}

void copy_text(char* to, std::size_t size, std::string_view from) {
    const std::size_t n = std::min(size - 1, from.size());
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

void arm_fatal_signal_note(const std::filesystem::path& file, std::string_view version, std::uint64_t cap) {
    if (file.native().size() >= sizeof note_path || file.native().find('\0') != std::string::npos) return;
    copy_text(note_path, sizeof note_path, file.native());
    copy_text(note_version, sizeof note_version, version);
    note_cap = cap;
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const auto& s : kFatalSignals) ::sigaction(s.number, &action, nullptr);
}

}  // namespace lirva::platform
