'use strict';
// The platform script: what the desktop hands over (opened files and the "continue reading" action)
// and the shell's crash note.

const _LAUNCH_DRAIN_DELAY_MS = 400;
const _CRASH_COLLECT_DELAY_MS = 6000;
let _openedDrainRunning = false;
let _serveBase = null;

function _lastComponent(path) {
  const parts = String(path).split(/[\\/]/);
  return parts[parts.length - 1] || 'book.epub';
}

// A book as {name, bytes}, or as {name, reason} when it cannot be added.
async function _fetchOpened(base, path) {
  const name = _lastComponent(path);
  try {
    const response = await fetch(base + encodeURIComponent(path));
    if (!response.ok) return { name: name, reason: 'the file could not be read' };
    const bytes = await response.arrayBuffer();
    return bytes.byteLength ? { name: name, bytes: bytes } : { name: name, reason: 'the file is empty' };
  } catch (e) {
    return { name: name, reason: 'the file could not be read' };
  }
}

// One drain at a time; a drain goes on taking until the queue answers empty, so books that arrive
// while it imports (a callback that finds it running returns at once) are collected by the same drain.
async function _takeOpenedFiles() {
  if (!_shellInvoker()) return handedOverArrived();
  if (_openedDrainRunning) return;
  _openedDrainRunning = true;
  try {
    while (await _drainOpenedOnce()) { /* until the queue is empty */ }
  } catch (e) {
    console.warn('[opened]', e);
  } finally {
    _openedDrainRunning = false;
    handedOverArrived();
  }
}

// Takes, clears and imports one batch; answers whether to look again. A batch that could not be
// cleared would be taken again, so the drain stops after it. The import fetches each book only when
// its turn is near, so the batch is never held whole.
async function _drainOpenedOnce() {
  const paths = await shellCall('take_opened_files');
  if (!Array.isArray(paths) || !paths.length) return false;
  const cleared = await shellCall('clear_opened_files').then(function () { return true; }, function () { return false; });
  if (!_serveBase) _serveBase = await shellCall('folder_serve_base');
  if (!_serveBase) return false;
  const base = _serveBase;
  await _booted;
  await importFiles(paths.map(function (path) {
    return { name: _lastComponent(path), read: function () { return _fetchOpened(base, path); } };
  }));
  return cleared;
}

async function _takeLaunchAction() {
  try {
    if (!_shellInvoker()) return;
    if ((await shellCall('take_launch_action')) !== true) return;
    await _booted;
    const book = mostRecentlyReadBook();
    if (book) await openBook(book.id);
  } catch (e) {
    console.warn('[launch]', e);
  }
}

window.__lirvaTakeOpened = function () {
  _takeOpenedFiles();
  _takeLaunchAction();
};

// A note's time as an ISO date when it is positive; a time past the dates a Date can hold stays a number.
function _noteTime(text) {
  const time = Number(text);
  if (!(time > 0)) return '?';
  const date = new Date(time);
  return isNaN(date.getTime()) ? String(text) : date.toISOString();
}

function _reportNativeLine(line) {
  const parts = String(line).split('\t');
  if (parts.length < 4) return;
  const rest = parts.slice(3);
  const message = rest.every(function (p) { return p === ''; }) ? 'panic' : rest.join(' ');
  reportError(message + ' @ ' + parts[2], 'native \u00b7 shell ' + parts[1] + ' \u00b7 ' + _noteTime(parts[0]));
}

// The shell deletes the note as it hands it over, so each line is reported on its own: one that fails
// must not cost the others.
async function _collectNativeCrash() {
  if (!_shellInvoker()) return;
  let lines;
  try {
    lines = await shellCall('take_crash_report');
  } catch (e) {
    return;
  }
  if (!Array.isArray(lines)) return;
  for (const line of lines.slice(0, 5)) {
    try {
      _reportNativeLine(line);
    } catch (e) {
      console.warn('[crash note]', e);
    }
  }
}

window.addEventListener('load', function () {
  setTimeout(window.__lirvaTakeOpened, _LAUNCH_DRAIN_DELAY_MS);
});
setTimeout(_collectNativeCrash, Math.max(0, _CRASH_COLLECT_DELAY_MS - (performance.now() - _appStartedAt)));
