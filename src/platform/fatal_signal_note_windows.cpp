/*
 * Writes one fatal line on Windows from an unhandled-exception filter or a SIGABRT handler, using
 * a path, a version and a cap copied into static buffers when the note is armed. Both handlers go
 * through note_written, so only the first failure in the process appends a line. append_line opens
 * the file without following a reparse point, checks that it is a plain disk file under the cap,
 * and writes the line built by fatal_line.
 */
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/fatal_line.h"
#include "platform/fatal_signal_note.h"
#include "platform/native_windows.h"

namespace lirva::platform {
namespace {

// Filled once before the handlers are installed and only read by them.
wchar_t note_path[4096];
char note_version[64];
std::uint64_t note_cap = 0;
std::atomic_flag note_written = ATOMIC_FLAG_INIT;

// 100-nanosecond steps from 1601 to 1970.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ull;

std::uint64_t now_millis() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    // Times before 1970 read as 0; 10,000 ticks make one millisecond.
    return ticks < kUnixEpochTicks ? 0 : (ticks - kUnixEpochTicks) / 10000;
}

// Only kernel calls on a path prepared beforehand: the heap may be what failed.
void append_line(int number, const char* name) {
    HANDLE file =
        ::CreateFileW(note_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // A pipe or a device fails the disk check, and folders and reparse points are refused by their
    // attributes.
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & kNotAFile) && ::GetFileSizeEx(file, &size) &&
        std::uint64_t(size.QuadPart) < note_cap) {
        const FatalLine line = fatal_line(now_millis(), note_version, number, name);
        DWORD written = 0;
        ::WriteFile(file, line.bytes, DWORD(line.size), &written, nullptr);
    }
    ::CloseHandle(file);
}

const char* name_of(DWORD code) {
    // Maps exception codes to the Linux signal names the note uses; any other code is named
    // "exception".
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_STACK_OVERFLOW:
            return "SIGSEGV";
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "SIGBUS";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
            return "SIGFPE";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
            return "SIGILL";
        default:
            return "exception";
    }
}

// The system's own handling (its error report, then the end of the process) follows.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* failure) {
    const DWORD code = failure->ExceptionRecord->ExceptionCode;
    // Exception codes such as an access violation have the top bit set; clearing it keeps the int
    // non-negative, which fatal_line would otherwise write as 0.
    if (!note_written.test_and_set()) append_line(int(code & 0x7fffffff), name_of(code));
    return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int number) {
    if (!note_written.test_and_set()) append_line(number, "SIGABRT");
    // Restored before raising, so the signal does not come back into this handler.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

}  // namespace

void arm_fatal_signal_note(const std::filesystem::path& file, std::string_view version, std::uint64_t cap) {
    const std::wstring& path = file.native();
    // The size check leaves room for the terminator that the memcpy below copies with the path.
    if (path.size() >= std::size(note_path) || holds_nul(file)) return;
    std::memcpy(note_path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    const std::size_t n = std::min(sizeof note_version - 1, version.size());
    std::memcpy(note_version, version.data(), n);
    note_version[n] = '\0';
    note_cap = cap;
    ::SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort);
}

}  // namespace lirva::platform
