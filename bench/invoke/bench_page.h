#pragma once
// The page that every echo program loads. It times round trips through the channel the program gives it
// ("/channel.js" defines window.benchChannel) and reports the figures back through that channel.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace invoke_bench {

using PageFiles = std::map<std::string, std::string, std::less<>>;

// The page's files by path ("/index.html", "/timing.js", "/channel.js"), with the adapter of `channel`:
// "gantry" (window.__GANTRY__.core.invoke), "message" (a script message handler with reply) or "fetch"
// (a POST to a custom scheme).
PageFiles page_files(std::string_view channel);

const char* content_type(std::string_view path);

// Starts the line of standard output that carries the figures the page reported.
inline constexpr std::string_view kResultPrefix = "INVOKE_BENCH ";

}  // namespace invoke_bench
