/*
 * Holds the timing page as string constants and assembles them into a path-to-content map for one
 * channel. page_files always returns the same index page and timing script, plus the channel
 * adapter picked by name; an unknown name throws std::invalid_argument. The timing script talks
 * only to window.benchChannel, so each echo program swaps transports by supplying a different
 * channel.js. content_type sends ".html" to text/html and every other path to text/javascript,
 * which covers all three files.
 */
#include "bench_page.h"

#include <stdexcept>

namespace invoke_bench {
namespace {

// channel.js must load before timing.js, because the timing script reads window.benchChannel once,
// when it runs.
constexpr std::string_view kIndexHtml = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>invoke bench</title>
<script src="channel.js"></script>
<script src="timing.js"></script>
</head><body>invoke bench</body></html>
)HTML";

// Sequential round trips: first many tiny calls, then a few that carry an 8 MiB string each way.
// The timer of the page may be coarse (about 1 ms), so the tiny calls are timed as one batch.
constexpr std::string_view kTimingScript = R"JS('use strict';
(function () {
  const TINY = 'ping', TINY_WARMUP = 20, TINY_CALLS = 500, BIG_CALLS = 10, BIG_BYTES = 8 << 20;
  const channel = window.benchChannel;

  // One flat ASCII string, so that no channel pays for escapes or for flattening a rope.
  function bigText() {
    const unit = 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-_';
    return new Array(BIG_BYTES / unit.length + 1).join(unit);
  }

  function check(back, sent) {
    if (back !== sent) throw new Error('the echo differs: ' + String(back).length + ' of ' + sent.length);
  }

  function timerStep() {
    const start = performance.now();
    let now = start;
    while (now === start) now = performance.now();
    return now - start;
  }

  async function run() {
    for (let i = 0; i < TINY_WARMUP; i++) check(await channel.echo(TINY), TINY);
    const tinyStart = performance.now();
    for (let i = 0; i < TINY_CALLS; i++) check(await channel.echo(TINY), TINY);
    const tinyTotal = performance.now() - tinyStart;
    const text = bigText();
    check(await channel.echo(text), text);
    const big = [];
    for (let i = 0; i < BIG_CALLS; i++) {
      const start = performance.now();
      const back = await channel.echo(text);
      big.push(performance.now() - start);
      check(back, text);
    }
    return { channel: channel.name, tiny_calls: TINY_CALLS, tiny_total_ms: tinyTotal, big_bytes: text.length,
             big_ms: big, timer_step_ms: timerStep() };
  }

  window.addEventListener('load', function () {
    run().then(channel.report, function (e) { channel.report({ channel: channel.name, error: String(e) }); });
  });
})();
)JS";

// Wraps the text as {text} and reads r.text back, matching gantry_echo, which resolves echo with
// its arguments unchanged.
constexpr std::string_view kGantryChannel = R"JS('use strict';
window.benchChannel = {
  name: 'gantry',
  echo: function (text) {
    return window.__GANTRY__.core.invoke('echo', { text: text }).then(function (r) { return r.text; });
  },
  report: function (figures) { return window.__GANTRY__.core.invoke('report', figures); }
};
)JS";

// postMessage on a handler registered with reply returns a promise of the native reply. report
// sends a JSON string because print_report prints the value as text.
constexpr std::string_view kMessageChannel = R"JS('use strict';
window.benchChannel = {
  name: 'message',
  echo: function (text) { return window.webkit.messageHandlers.echo.postMessage(text); },
  report: function (figures) { return window.webkit.messageHandlers.report.postMessage(JSON.stringify(figures)); }
};
)JS";

// The text travels as a POST body to the ipc scheme and returns as the response text; report still
// goes through the report message handler.
constexpr std::string_view kFetchChannel = R"JS('use strict';
window.benchChannel = {
  name: 'fetch',
  echo: function (text) {
    return fetch('ipc://localhost/echo', { method: 'POST', body: text, headers: { 'Content-Type': 'text/plain' } })
      .then(function (r) { return r.text(); });
  },
  report: function (figures) { return window.webkit.messageHandlers.report.postMessage(JSON.stringify(figures)); }
};
)JS";

std::string_view channel_script(std::string_view channel) {
    if (channel == "gantry") return kGantryChannel;
    if (channel == "message") return kMessageChannel;
    if (channel == "fetch") return kFetchChannel;
    throw std::invalid_argument("unknown channel: " + std::string(channel));
}

}  // namespace

// Copies each constant into the map, so the map owns its strings independently of the constants.
PageFiles page_files(std::string_view channel) {
    return {
        {"/index.html", std::string(kIndexHtml)},
        {"/timing.js", std::string(kTimingScript)},
        {"/channel.js", std::string(channel_script(channel))},
    };
}

const char* content_type(std::string_view path) {
    return path.ends_with(".html") ? "text/html" : "text/javascript";
}

}  // namespace invoke_bench
