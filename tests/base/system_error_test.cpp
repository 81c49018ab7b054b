/*
 * Checks that an OS error code becomes the system's own sentence followed by " (os error N)", both
 * from system_error_text directly and inside the failure made by system_failure. One helper checks
 * the shape on every platform, and only non-Windows builds also pin the exact wording.
 */
#include "base/system_error.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace base {
namespace {

#ifdef _WIN32
constexpr int kNotFound = ERROR_FILE_NOT_FOUND;
#else
constexpr int kNotFound = ENOENT;
#endif

// The system's own sentence (its wording differs between Windows, Wine and C libraries), then the code.
void expect_system_text(const std::string& text) {
    // The suffix is fixed at 2 because ERROR_FILE_NOT_FOUND and ENOENT both have that value.
    const std::string suffix = " (os error 2)";
    ASSERT_GT(text.size(), suffix.size() + 1);
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    // The character just before the suffix must not be a line break or a blank, so any trailing
    // newline or spaces in the system's text have to be trimmed before the code is appended.
    const char last = text[text.size() - suffix.size() - 1];
    EXPECT_NE(last, '\n');
    EXPECT_NE(last, '\r');
    EXPECT_NE(last, ' ');
#ifndef _WIN32
    EXPECT_EQ(text, "No such file or directory (os error 2)");
#endif
}

TEST(SystemError, TextIsTheSystemsMessageAndItsCode) { expect_system_text(system_error_text(kNotFound)); }

TEST(SystemError, FailureCarriesTheCodeForCallersThatBranchOnIt) {
    const Result<int> failed = system_failure(kNotFound);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, kNotFound);
    expect_system_text(failed.error().message);
}

}  // namespace
}  // namespace base
