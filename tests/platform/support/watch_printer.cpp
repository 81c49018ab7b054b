// Watches the folder given as its argument and prints every delivery on a line of its own: "ready"
// once the watch stands, then "event" and the paths, each after a TAB, or "error" and the error's
// text. Runs until its standard input closes. Tests and the benchmark observe it from outside, as a
// process of its own that they can pause and measure.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/folder_watcher.h"

namespace {

void print(const base::Result<lirva::platform::FolderEvent>& delivery) {
    std::string line = delivery ? "event" : "error\t" + delivery.error().message;
    if (delivery)
        for (const auto& path : delivery->paths) line += "\t" + path.native();
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: watch_printer FOLDER\n", stderr);
        return 2;
    }
    auto watcher = lirva::platform::FolderWatcher::create(print);
    if (!watcher) return std::fprintf(stderr, "%s\n", watcher.error().message.c_str()), 1;
    if (auto watching = watcher->watch(argv[1]); !watching)
        return std::fprintf(stderr, "%s\n", watching.error().message.c_str()), 1;
    std::puts("ready");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
