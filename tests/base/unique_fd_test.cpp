/*
 * Tests UniqueFd on real pipe descriptors, using an fcntl probe to tell whether a descriptor is
 * still open. Each test wraps the pipe end it does not examine in its own UniqueFd, so that end is
 * closed when the test finishes.
 */
#include "base/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace base {
namespace {

// F_GETFD returns -1 on a descriptor that is not open, so this reports whether the number is still
// live at that moment.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnDestructionAndMovesOwnership) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    base::UniqueFd write_end(fds[1]);
    {
        base::UniqueFd first(fds[0]);
        base::UniqueFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), fds[0]);
        EXPECT_TRUE(is_open(fds[0]));
    }
    // Only second owned fds[0] when the block ended. Its destructor closed the descriptor, and the
    // moved-from first had nothing to close.
    EXPECT_FALSE(is_open(fds[0]));
}

TEST(UniqueFd, MoveAssignmentClosesTheOldDescriptor) {
    int a[2], b[2];
    ASSERT_EQ(::pipe(a), 0);
    ASSERT_EQ(::pipe(b), 0);
    base::UniqueFd keep_a(a[1]), keep_b(b[1]);
    base::UniqueFd target(a[0]);
    base::UniqueFd source(b[0]);
    target = std::move(source);
    EXPECT_FALSE(is_open(a[0]));
    EXPECT_TRUE(is_open(b[0]));
    EXPECT_EQ(target.get(), b[0]);
}

TEST(UniqueFd, ReleaseGivesUpOwnership) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    base::UniqueFd write_end(fds[1]);
    int raw;
    {
        base::UniqueFd owner(fds[0]);
        // release hands back the raw number and leaves owner empty, so owner's destructor at the
        // end of the block does not close it. The test must close it by hand.
        raw = owner.release();
    }
    EXPECT_TRUE(is_open(raw));
    ::close(raw);
}

}  // namespace
}  // namespace base
