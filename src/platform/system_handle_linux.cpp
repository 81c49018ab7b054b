#include <unistd.h>

#include "platform/system_handle.h"

namespace lirva::platform {

// close() releases the descriptor even when it reports EINTR on Linux, so it is never retried.
void close_file(base::NativeHandle native) { ::close(static_cast<int>(native)); }

void close_socket(base::NativeHandle native) { ::close(static_cast<int>(native)); }

}  // namespace lirva::platform
