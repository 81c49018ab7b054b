/*
 * Checks on Linux that known_folder takes each application-data folder from its XDG variable when
 * that holds an absolute path, falls back to HOME otherwise, and fails when neither is usable.
 * ScopedVariable saves a variable's earlier value when constructed and restores or unsets it when
 * destroyed, so no case inherits another case's environment.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/known_folder.h"

namespace lirva::platform {
namespace {

// Sets or clears one environment variable for a scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied here because a later setenv may overwrite the string that getenv
        // returned.
        if (const char* old = ::getenv(name)) previous_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(KnownFolderLinux, FollowsTheBaseDirectoryRules) {
    ScopedVariable home("HOME", "/home/reader");
    struct Case {
        KnownFolder folder;
        const char* variable;
        const char* value;
        const char* expected;
    };
    // The third and fifth cases show that a relative or empty XDG value is ignored, so the
    // HOME-based default is used.
    for (const Case& c :
         {Case{KnownFolder::local_app_data, "XDG_DATA_HOME", "/data", "/data"},
          Case{KnownFolder::local_app_data, "XDG_DATA_HOME", nullptr, "/home/reader/.local/share"},
          Case{KnownFolder::local_app_data, "XDG_DATA_HOME", "relative", "/home/reader/.local/share"},
          Case{KnownFolder::roaming_app_data, "XDG_CONFIG_HOME", "/config", "/config"},
          Case{KnownFolder::roaming_app_data, "XDG_CONFIG_HOME", "", "/home/reader/.config"}}) {
        ScopedVariable set(c.variable, c.value);
        auto folder = known_folder(c.folder);
        ASSERT_TRUE(folder) << c.variable;
        EXPECT_EQ(folder->string(), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
    }
}

TEST(KnownFolderLinux, FailsWithoutAnyHome) {
    // With both variables unset, no base is left to build the path from.
    ScopedVariable home("HOME", nullptr);
    ScopedVariable data("XDG_DATA_HOME", nullptr);
    EXPECT_FALSE(known_folder(KnownFolder::local_app_data));
}

}  // namespace
}  // namespace lirva::platform
