/*
 * Supplies the page-side scripts through which a web page calls the shell. internals builds the
 * low-level invoke and callback machinery for one window and channel, and core_interface wraps it
 * as window.__GANTRY__. The dialog, log, updater and window-state scripts each add one namespace
 * onto that object. Every command they send is a plugin:module|command name, the form InvokeRouter
 * splits. Load order matters: core_interface reads the internals object, and the other scripts
 * return early when window.__GANTRY__ is missing.
 */
#include "gantry/scripts.h"

#include <nlohmann/json.hpp>

#include "gantry/internals.h"

namespace gantry::scripts {

// Inside the script, a string body of at most 1<<20 characters goes to the gantryInvoke handler as
// command, newline, body, provided the command has no newline, since the newline is the separator.
// An ArrayBuffer or typed view, or anything larger, is POSTed instead, with ?payload=bytes marking
// binary. A message answer takes one of three forms: a string whose first character 1 means
// resolved, an object carrying json and resolved, or a number, which is a ticket for a streamed
// answer.
std::string internals(const std::string& window_label, const std::string& channel_origin) {
    // Small JSON calls go through the script message handler (about half the cost of a fetch);
    // bytes and large bodies through a POST to the channel scheme, whose text/plain body makes it a
    // simple cross-origin request with no preflight.
    static const char* body = R"JS(
(function (label, channel) {
  if (window.__GANTRY_INTERNALS__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.gantryInvoke;
  const post = handler ? handler.postMessage.bind(handler) : null;
  const SMALL = 1 << 20;
  function viaMessage(cmd, body) {
    return post(cmd + '\n' + body).then(function (answer) {
      if (typeof answer === 'number') return streamed(answer);
      if (typeof answer !== 'string') {
        const large = JSON.parse(answer.json);
        if (answer.resolved) return large;
        throw large;
      }
      const value = JSON.parse(answer.slice(1));
      if (answer[0] === '1') return value;
      throw value;
    }, function (e) { throw String(e && e.message || e); });
  }
  // A streamed answer, fetched by its ticket piece by piece, each asked for once the last is taken, so
  // that the shell sends no faster than the page reads: the bytes, put into base64 as they come, then
  // the answer, which takes them into the field it names.
  function streamed(ticket) {
    const url = channel + '?answer=' + ticket;
    const coded = [];
    let carry = new Uint8Array(0);
    function take(bytes) {
      if (carry.length) {
        const joined = new Uint8Array(carry.length + bytes.length);
        joined.set(carry);
        joined.set(bytes, carry.length);
        bytes = joined;
      }
      const whole = bytes.length - bytes.length % 3;
      coded.push(base64(bytes.subarray(0, whole)));
      carry = bytes.slice(whole);
    }
    function end(tail) {
      if (tail.field !== null) {
        coded.push(base64(carry));
        tail.value[tail.field] = coded.join('');
      }
      if (tail.resolved) return tail.value;
      throw tail.value;
    }
    function next() {
      return fetch(url).then(function (r) {
        if (!r.ok) return r.json().then(function (e) { throw e; });
        if (r.headers.get('Content-Type') === 'application/json') return r.json().then(end);
        return r.arrayBuffer().then(function (buffer) {
          take(new Uint8Array(buffer));
          return next();
        }, function (e) { throw String(e); });
      }, function (e) { throw String(e); });
    }
    return next();
  }
  function base64(bytes) {
    if (bytes.toBase64) return bytes.toBase64();
    let text = '';
    for (let i = 0; i < bytes.length; i += 32768)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    return btoa(text);
  }
  function viaFetch(cmd, body, bytes) {
    const url = channel + encodeURIComponent(cmd) + (bytes ? '?payload=bytes' : '');
    return fetch(url, { method: 'POST', body: body, headers: { 'Content-Type': 'text/plain' } })
      .then(function (r) {
        return r.text().then(function (text) {
          let value;
          try { value = JSON.parse(text); } catch (e) { value = text; }
          if (r.ok) return value;
          throw value;
        });
      }, function (e) { throw String(e); });
  }
  function invoke(cmd, args, options) {
    if (args === undefined) args = {};
    cmd = String(cmd);
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    let body;
    try {
      body = bytes ? args : JSON.stringify(args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (post && !bytes && typeof body === 'string' && body.length <= SMALL && cmd.indexOf('\n') < 0)
      return viaMessage(cmd, body);
    return viaFetch(cmd, body, bytes);
  }
  let next = 1;
  function transformCallback(callback, once) {
    const id = next++;
    const prop = '_' + id;
    Object.defineProperty(window, prop, {
      value: function (result) { if (once) delete window[prop]; return callback && callback(result); },
      writable: false, configurable: true
    });
    return id;
  }
  Object.defineProperty(window, '__GANTRY_INTERNALS__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      metadata: Object.freeze({ currentWindow: Object.freeze({ label: label }), currentWebview: Object.freeze({ label: label, windowLabel: label }) })
    })
  });
}))JS";
    // The label and origin are written as JSON string literals and become the script's label and
    // channel arguments. channel is used as a URL prefix to which the encoded command name or
    // ?answer=ticket is appended directly. A streamed answer is fetched piece by piece, and its
    // bytes are base64-coded only in whole groups of three, with the rest carried to the next
    // piece. For example, a 10-byte piece codes 9 bytes and carries 1, so the joined pieces equal
    // the encoding of the whole.
    return std::string(body) + "(" + nlohmann::json(window_label).dump() + ", " +
           nlohmann::json(channel_origin).dump() + ");\n";
}

// Builds the string once and returns the same static string on each call. call prefixes
// plugin:module|command and defaults args to {}. Each window-handle getter sends its camelCase
// name as snake_case, so innerSize becomes plugin:window|inner_size with the window's label.
// event.listen registers the handler through transformCallback without once, so its window
// function stays for repeated events, and sends the returned id.
const std::string& core_interface() {
    static const std::string script = R"JS(
(function () {
  if (window.__GANTRY__) return;
  const internals = window.__GANTRY_INTERNALS__;
  const invoke = function (cmd, args, options) { return internals.invoke(cmd, args, options); };
  const call = function (module, command, args) { return invoke('plugin:' + module + '|' + command, args || {}); };
  const label = internals.metadata.currentWindow.label;
  function windowHandle(windowLabel) {
    const on = function (command) { return function () { return call('window', command, { label: windowLabel }); }; };
    const handle = { label: windowLabel };
    ['title', 'innerSize', 'outerSize', 'innerPosition', 'outerPosition', 'scaleFactor', 'isMaximized',
     'isMinimized', 'isFullscreen', 'isFocused', 'isDecorated', 'isResizable', 'isVisible', 'theme']
      .forEach(function (name) { handle[name] = on(name.replace(/[A-Z]/g, function (c) { return '_' + c.toLowerCase(); })); });
    return handle;
  }
  window.__GANTRY__ = {
    app: {
      getName: function () { return call('app', 'name'); },
      getVersion: function () { return call('app', 'version'); },
      getIdentifier: function () { return call('app', 'identifier'); },
      getGantryVersion: function () { return call('app', 'gantry_version'); }
    },
    core: { invoke: invoke, transformCallback: internals.transformCallback },
    dpi: {},
    event: {
      emit: function (event, payload) { return call('event', 'emit', { event: event, payload: payload }); },
      listen: function (event, handler) {
        return call('event', 'listen', { event: event, target: { kind: 'Any' }, handler: internals.transformCallback(handler) });
      }
    },
    image: {},
    menu: {},
    mocks: {},
    path: {
      basename: function (path, ext) { return call('path', 'basename', { path: path, ext: ext }); },
      dirname: function (path) { return call('path', 'dirname', { path: path }); },
      extname: function (path) { return call('path', 'extname', { path: path }); },
      isAbsolute: function (path) { return call('path', 'is_absolute', { path: path }); },
      join: function () { return call('path', 'join', { paths: Array.prototype.slice.call(arguments) }); },
      normalize: function (path) { return call('path', 'normalize', { path: path }); },
      resolve: function () { return call('path', 'resolve', { paths: Array.prototype.slice.call(arguments) }); }
    },
    tray: {},
    webview: {},
    webviewWindow: { getCurrentWebviewWindow: function () { return windowHandle(label); } },
    window: { getCurrentWindow: function () { return windowHandle(label); } }
  };
})();
)JS";
    return script;
}

// Hangs dialog off window.__GANTRY__, so core_interface must have run first. message, ask and
// confirm merge options over {message}, so a message key inside options wins over the first
// argument. open and save wrap their options under an options field.
const std::string& dialog_interface() {
    static const std::string script = R"JS(
(function () {
  const g = window.__GANTRY__;
  if (!g) return;
  const call = function (command, args) { return g.core.invoke('plugin:dialog|' + command, args); };
  g.dialog = {
    message: function (message, options) { return call('message', Object.assign({ message: String(message) }, options || {})); },
    ask: function (message, options) { return call('ask', Object.assign({ message: String(message) }, options || {})); },
    confirm: function (message, options) { return call('confirm', Object.assign({ message: String(message) }, options || {})); },
    open: function (options) { return call('open', { options: options || {} }); },
    save: function (options) { return call('save', { options: options || {} }); }
  };
})();
)JS";
    return script;
}

// Levels are sent as numbers, from 1 for trace up to 5 for error, with the message forced to a
// string.
const std::string& log_interface() {
    static const std::string script = R"JS(
(function () {
  const g = window.__GANTRY__;
  if (!g) return;
  const log = function (level) {
    return function (message) { return g.core.invoke('plugin:log|log', { level: level, message: String(message) }); };
  };
  g.log = { trace: log(1), debug: log(2), info: log(3), warn: log(4), error: log(5) };
})();
)JS";
    return script;
}

// check passes its options straight through as the command's arguments, or {} when none are given.
const std::string& updater_interface() {
    static const std::string script = R"JS(
(function () {
  const g = window.__GANTRY__;
  if (!g) return;
  g.updater = {
    check: function (options) { return g.core.invoke('plugin:updater|check', options || {}); }
  };
})();
)JS";
    return script;
}

// restoreStateCurrent reads the label from g.window.getCurrentWindow(), so it targets the window
// the page runs in.
const std::string& window_state_interface() {
    static const std::string script = R"JS(
(function () {
  const g = window.__GANTRY__;
  if (!g) return;
  const call = function (command, args) { return g.core.invoke('plugin:window-state|' + command, args || {}); };
  g.windowState = {
    saveWindowState: function (flags) { return call('save_window_state', { flags: flags }); },
    restoreStateCurrent: function (flags) { return call('restore_state', { label: g.window.getCurrentWindow().label, flags: flags }); },
    filename: function () { return call('filename'); }
  };
})();
)JS";
    return script;
}

}  // namespace gantry::scripts
