#include <unistd.h>

#include "base/unique_fd.h"

namespace base {

void UniqueFd::reset(int fd) {
    int old = std::exchange(fd_, fd);
    // close() releases the descriptor even when it reports EINTR on Linux, so it is never retried.
    if (old >= 0) ::close(old);
}

}  // namespace base
