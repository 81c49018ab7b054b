#pragma once
// An exclusive lock on a file, held while a starting process decides whether it is the first one, so
// that two processes starting together never both remove the socket and listen.
#include <string>

#include "base/result.h"

namespace gantry::modules {

class InstanceLock {
  public:
    // Waits for the lock; creates the file (mode 0600) when it is missing.
    static base::Result<InstanceLock> acquire(const std::string& path);
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace gantry::modules
