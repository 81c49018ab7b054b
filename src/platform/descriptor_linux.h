#pragma once
// The descriptor inside one of the platform's handles, for its Linux files.
#include "platform/event_poller.h"
#include "platform/system_handle.h"

namespace lirva::platform {

template <class Handle>
int descriptor(const Handle& handle) {
    return static_cast<int>(handle.native());
}

// Wraps a call's answer; a failed call's -1 becomes an empty handle.
template <class Handle>
Handle adopt_descriptor(int fd) {
    return Handle(fd < 0 ? base::kNoHandle : static_cast<base::NativeHandle>(fd));
}

// Watches any descriptor for readability, not only a socket.
base::Result<void> watch_descriptor(EventPoller& poller, base::NativeHandle fd, std::uint64_t key);

}  // namespace lirva::platform
