#pragma once
// The process's logging facade. Records go to the one destination a program installs; with none
// installed (the shell installs none) they are dropped.
#include <functional>
#include <string_view>

namespace base {

struct LogRecord {
    std::string_view target;  // the part of the program that wrote it, e.g. "app_lib"
    std::string_view message;
};

using LogDestination = std::function<void(const LogRecord&)>;

// Replaces the destination; an empty one drops records again.
void set_log_destination(LogDestination destination);

void log_warning(std::string_view target, std::string_view message);

}  // namespace base
