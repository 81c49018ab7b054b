/*
 * Instantiates UniqueHandle with a close function that records each handle it is given, then
 * checks when closes happen and in what order. The recording list is shared by all tests, so each
 * test clears it first.
 */
#include "base/unique_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace base {
namespace {

// The function-local static is created on first use and lives for the whole run.
std::vector<NativeHandle>& closed() {
    static std::vector<NativeHandle> handles;
    return handles;
}

void record_close(NativeHandle handle) { closed().push_back(handle); }

using Owned = UniqueHandle<record_close>;

TEST(UniqueHandle, ClosesOnceWhenTheLastOwnerLetsGo) {
    closed().clear();
    {
        Owned first(7);
        Owned second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.native(), 7u);
        Owned third(9);
        third = std::move(second);  // 9 is closed here
        EXPECT_EQ(closed(), std::vector<NativeHandle>{9});
    }
    // Handle 7 passed from first to second to third and is closed when third leaves the block.
    // That comes after 9 was closed by the assignment, which gives the order {9, 7}.
    EXPECT_EQ(closed(), (std::vector<NativeHandle>{9, 7}));
}

TEST(UniqueHandle, AnEmptyOrReleasedHandleIsNeverClosed) {
    closed().clear();
    {
        Owned empty;
        Owned none(kNoHandle);
        EXPECT_FALSE(empty);
        EXPECT_FALSE(none);
        Owned given(5);
        EXPECT_EQ(given.release(), 5u);
        EXPECT_FALSE(given);
    }
    EXPECT_TRUE(closed().empty());
}

}  // namespace
}  // namespace base
