#include "platform/canonical_path.h"
#include "platform/native_windows.h"

namespace lirva::platform {

base::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    if (holds_nul(path)) return base::system_failure(ERROR_INVALID_NAME);
    File file = open_for_attributes(path);
    if (!file) return last_error();
    return canonical_path_of(file);
}

base::Result<std::filesystem::path> canonical_path_of(const File& file) {
    // VOLUME_NAME_DOS gives the \\?\C:\... form (\\?\UNC\server\share\... for a share), each name as
    // it is spelt on disk.
    constexpr DWORD kForm = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        DWORD length =
            ::GetFinalPathNameByHandleW(handle_of(file), text.data(), static_cast<DWORD>(text.size()), kForm);
        if (length == 0) return last_error();
        // Too small a buffer is answered with the size needed, its terminating NUL included.
        const bool fitted = length < text.size();
        text.resize(length);
        if (fitted) return std::filesystem::path(std::move(text));
    }
}

}  // namespace lirva::platform
