/*
 * Keeps the one installed destination behind a mutex; log_warning calls it while holding that
 * mutex, so a destination must never log or replace the destination itself.
 */
#include "base/log.h"

#include <mutex>

namespace base {
namespace {

std::mutex destination_mutex;
LogDestination destination;

}  // namespace

void set_log_destination(LogDestination replacement) {
    std::lock_guard lock(destination_mutex);
    destination = std::move(replacement);
}

void log_warning(std::string_view target, std::string_view message) {
    std::lock_guard lock(destination_mutex);
    if (destination) destination(LogRecord{target, message});
}

}  // namespace base
