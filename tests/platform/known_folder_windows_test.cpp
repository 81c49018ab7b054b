/*
 * Checks on Windows that known_folder gives existing, absolute local and roaming application-data
 * folders without a trailing separator. Each must match its environment variable, ignoring letter
 * case, and the two folders must differ.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/known_folder.h"

namespace lirva::platform {
namespace {

std::wstring environment_value(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2];
    DWORD length = ::GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    // GetEnvironmentVariableW returns zero when the variable is unset and the needed size when the
    // value does not fit. Both cases give an empty string, which the test then rejects.
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

TEST(KnownFolderWindows, NamesTheUsersApplicationDataFolders) {
    struct Case {
        KnownFolder folder;
        const wchar_t* variable;
    };
    for (const Case& c : {Case{KnownFolder::local_app_data, L"LOCALAPPDATA"},
                          Case{KnownFolder::roaming_app_data, L"APPDATA"}}) {
        auto folder = known_folder(c.folder);
        ASSERT_TRUE(folder) << folder.error().message;
        EXPECT_TRUE(folder->is_absolute());
        EXPECT_NE(folder->native().back(), L'\\');
        EXPECT_TRUE(std::filesystem::is_directory(*folder));
        const std::wstring expected = environment_value(c.variable);
        ASSERT_FALSE(expected.empty());
        // With TRUE as its last argument, CompareStringOrdinal ignores letter case.
        EXPECT_EQ(::CompareStringOrdinal(folder->c_str(), -1, expected.c_str(), -1, TRUE), CSTR_EQUAL)
            << folder->string();
    }
    EXPECT_NE(*known_folder(KnownFolder::local_app_data), *known_folder(KnownFolder::roaming_app_data));
}

}  // namespace
}  // namespace lirva::platform
