/*
 * Windows versions of writing a small file whole and of finding the running program's path.
 */
#include <algorithm>
#include <string>

#include "platform/native_windows.h"
#include "platform/whole_file.h"

namespace lirva::platform {

base::Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    if (holds_nul(path)) return base::system_failure(ERROR_INVALID_NAME);
    // Share mode 0 keeps others from opening the file while it is written; CREATE_ALWAYS truncates
    // an existing file.
    File file = adopt_handle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    while (!bytes.empty()) {
        DWORD written = 0;
        // At most 1 GiB per call so the length fits a DWORD: a 3 GiB buffer takes three calls.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(handle_of(file), bytes.data(), chunk, &written, nullptr)) return last_error();
        bytes.remove_prefix(written);
    }
    return {};
}

base::Result<std::filesystem::path> current_executable() {
    // The answer is cut short without a failure when the buffer is too small, so grow until it fits.
    for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0) return last_error();
        // A length equal to size means the name was cut, so the loop doubles from 260 while size
        // stays at most 65536.
        if (length < size) {
            path.resize(length);
            return std::filesystem::path(path);
        }
    }
    // Reached only when even the largest buffer came back full.
    return base::system_failure(ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace lirva::platform
