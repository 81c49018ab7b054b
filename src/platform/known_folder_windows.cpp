#include "platform/known_folder.h"
#include "platform/native_windows.h"
// After the platform's own header, which brings in Winsock before windows.h.
#include <shlobj.h>

#include <memory>

namespace lirva::platform {
namespace {

struct CoTaskMemFreer {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

const KNOWNFOLDERID& folder_id(KnownFolder folder) {
    return folder == KnownFolder::local_app_data ? FOLDERID_LocalAppData : FOLDERID_RoamingAppData;
}

}  // namespace

base::Result<std::filesystem::path> known_folder(KnownFolder folder) {
    wchar_t* raw = nullptr;
    HRESULT result = ::SHGetKnownFolderPath(folder_id(folder), 0, nullptr, &raw);
    // The string is released whether or not the call succeeded, as the call asks.
    std::unique_ptr<wchar_t, CoTaskMemFreer> text(raw);
    if (FAILED(result)) return base::system_failure(static_cast<int>(result));
    return std::filesystem::path(text.get());
}

}  // namespace lirva::platform
