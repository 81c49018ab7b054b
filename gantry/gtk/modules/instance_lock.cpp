/*
 * Opens the lock file without following a symlink, then waits on an exclusive flock until it is
 * granted, retrying when a signal interrupts the wait. The lock is held as long as the descriptor
 * stays open, and the destructor closes it.
 */
#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace gantry::modules {

base::Result<InstanceLock> InstanceLock::acquire(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return base::fail("cannot open " + path + ": " + std::strerror(errno));
    // Wrapping the descriptor before locking means a failed flock still closes it when lock goes
    // out of scope.
    InstanceLock lock(fd);
    int rc;
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return base::fail("cannot lock " + path + ": " + std::strerror(errno));
    return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace gantry::modules
