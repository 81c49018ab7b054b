'use strict';
// The application script: the library's records, the one import funnel, the shelf and the reader's frame.

const _appStartedAt = performance.now();
const DB_NAME = 'lirva';
const DB_VERSION = 7;

let library = [];
let currentBook = null;
let importsRunning = 0;  // imports under way; no update is installed meanwhile

// ---- the shell bridge: found afresh for every call, so a page outside the shell simply makes none.

function _shellInvoker() {
  const g = window.__GANTRY__;
  if (g && g.core && typeof g.core.invoke === 'function') return g.core.invoke;
  const i = window.__GANTRY_INTERNALS__;
  if (i && typeof i.invoke === 'function') return i.invoke;
  return null;
}

function shellCall(cmd, args) {
  const invoke = _shellInvoker();
  if (!invoke) return Promise.reject('no shell');
  return args === undefined ? invoke(cmd) : invoke(cmd, args);
}

// ---- error reporting: the page's one place for errors it cannot show to the reader.

function reportError(text, detail) {
  console.error('[error]', text, detail || '');
}

// ---- the local database.

let _dbPromise = null;

function openDb() {
  if (_dbPromise) return _dbPromise;
  _dbPromise = new Promise(function (resolve, reject) {
    const req = indexedDB.open(DB_NAME, DB_VERSION);
    req.onupgradeneeded = function () {
      const db = req.result;
      if (!db.objectStoreNames.contains('books')) db.createObjectStore('books', { keyPath: 'id' });
      if (!db.objectStoreNames.contains('content')) db.createObjectStore('content', { keyPath: 'id' });
    };
    req.onsuccess = function () { resolve(req.result); };
    req.onerror = function () { reject(req.error); };
  });
  return _dbPromise;
}

function _txDone(tx) {
  return new Promise(function (resolve, reject) {
    tx.oncomplete = function () { resolve(); };
    tx.onerror = function () { reject(tx.error); };
    tx.onabort = function () { reject(tx.error); };
  });
}

async function loadLibrary() {
  const db = await openDb();
  const tx = db.transaction('books', 'readonly');
  const req = tx.objectStore('books').getAll();
  await _txDone(tx);
  library = req.result || [];
}

async function saveBookMeta(book) {
  const db = await openDb();
  const tx = db.transaction('books', 'readwrite');
  tx.objectStore('books').put(book);
  await _txDone(tx);
}

// Milliseconds since the epoch followed by four base-36 characters.
function newBookId() {
  let tail = '';
  for (let i = 0; i < 4; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return Date.now() + tail;
}

function _suffix(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

// The one funnel through which book files enter the library: each {name, bytes} becomes a book record
// and its content, written together. A file the shelf already holds, byte for byte, adds no second
// record; its book moves to the top. Answers the batch's books as the shelf now holds them.
async function importFiles(files) {
  if (!files || !files.length) return [];
  importsRunning++;
  try {
    return await _importAll(files);
  } finally {
    importsRunning--;
  }
}

async function _storedBytes(id) {
  const db = await openDb();
  const tx = db.transaction('content', 'readonly');
  const req = tx.objectStore('content').get(id);
  await _txDone(tx);
  const blob = req.result && req.result.blob;
  return blob ? blob.arrayBuffer() : null;
}

function _sameBytes(a, b) {
  if (a.byteLength !== b.byteLength) return false;
  const x = new Uint8Array(a), y = new Uint8Array(b);
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

// Only books of the same size are read back, so an import into a large library stays cheap.
async function _bookHolding(bytes, fresh) {
  for (const held of fresh) if (_sameBytes(held.bytes, bytes)) return held.book;
  for (const book of library) {
    if (book.size !== bytes.byteLength) continue;
    const stored = await _storedBytes(book.id);
    if (stored && _sameBytes(stored, bytes)) return book;
  }
  return null;
}

// Arrival stamps only grow, and a batch's first book gets the newest, so books opened together keep
// the order they were given in at the top of the shelf.
function _arrivalStamps(count) {
  let base = Date.now();
  for (const book of library) base = Math.max(base, book.addedAt + 1);
  return function (index) { return base + count - 1 - index; };
}

async function _importAll(files) {
  const fresh = [];
  const batch = [];
  for (const file of files) {
    const book = await _bookHolding(file.bytes, fresh);
    if (book) {
      if (batch.indexOf(book) < 0) batch.push(book);
      continue;
    }
    const id = newBookId();
    const made = { id: id, title: file.name, fileName: file.name, format: _suffix(file.name),
      size: file.bytes.byteLength, addedAt: 0, lastReadAt: 0, private: false };
    fresh.push({ book: made, bytes: file.bytes });
    batch.push(made);
  }
  const stamp = _arrivalStamps(batch.length);
  const db = await openDb();
  const tx = db.transaction(['books', 'content'], 'readwrite');
  batch.forEach(function (book, index) {
    book.addedAt = stamp(index);
    tx.objectStore('books').put(book);
  });
  for (const held of fresh) tx.objectStore('content').put({ id: held.book.id, blob: new Blob([held.bytes]) });
  await _txDone(tx);
  library = library.concat(fresh.map(function (held) { return held.book; }));
  renderShelf();
  return batch;
}

// ---- the shelf.

function formatSize(bytes) {
  if (bytes < 1024) return bytes + ' B';
  const units = ['KB', 'MB', 'GB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
  return (value < 10 ? value.toFixed(1) : Math.round(value)) + ' ' + units[unit];
}

// A shelf row that opens its book by click, Enter or Space; shared by the imported books and the
// library folder's, which differ only in how the row names its book.
function bookRow(title, bytes, act, key) {
  const item = document.createElement('li');
  item.className = 'lib-book';
  item.tabIndex = 0;
  item.dataset.act = act;
  item.dataset.args = JSON.stringify([key]);
  const name = document.createElement('span');
  name.className = 'lib-book-name';
  name.textContent = title;
  const size = document.createElement('span');
  size.className = 'lib-book-size';
  size.textContent = formatSize(bytes);
  item.append(name, size);
  return item;
}

let folderBookCount = 0;       // the connected folder's books, which its own script lists
let handedOverTaken = false;   // whether the books handed over at start have been taken yet

function renderShelf() {
  const shelf = document.getElementById('lib-shelf');
  const books = library.slice().sort(function (a, b) { return b.addedAt - a.addedAt; });
  shelf.replaceChildren.apply(shelf, books.map(function (book) {
    const item = bookRow(book.title, book.size, 'openBook', book.id);
    item.dataset.bookId = book.id;
    return item;
  }));
  renderShelfSummary();
}

// Until the desktop's hand-over at start has been taken, an empty shelf may only be one still filling.
function renderShelfSummary() {
  const count = library.length + folderBookCount;
  document.getElementById('lib-empty').hidden = count > 0 || !handedOverTaken;
  document.getElementById('lib-count').textContent = count ? count + (count === 1 ? ' book' : ' books') : '';
}

function handedOverArrived() {
  handedOverTaken = true;
  renderShelfSummary();
}

// The library's notice line holds one message per topic, so one source clearing its own message
// leaves the others' in place; an empty text clears the topic.
const _libraryNotices = new Map();

function setLibraryNotice(topic, text) {
  if (text) _libraryNotices.set(topic, text);
  else _libraryNotices.delete(topic);
  document.getElementById('lib-notice').textContent = Array.from(_libraryNotices.values()).join(' ');
}

// Files handed over that could not be added, each {name, reason}; an empty list clears the notice.
function tellNotAdded(refused) {
  setLibraryNotice('not-added', refused.map(function (r) {
    return '\u201c' + r.name + '\u201d could not be added: ' + r.reason + '.';
  }).join(' '));
}

// ---- the reader's frame.

function _showScreen(id) {
  for (const screen of document.querySelectorAll('.screen')) screen.classList.toggle('active', screen.id === id);
  document.documentElement.classList.toggle('reading', id === 'screen-reader');
}

// A screen that opens takes the focus on its heading, which names it, so the next Tab goes on inside it
// and a held key cannot reach its back button.
function _enterScreen(id) {
  _showScreen(id);
  document.querySelector('#' + id + ' h2').focus();
}

function _screenShown(id) {
  return document.getElementById(id).classList.contains('active');
}

// The frame for a shelf book: an imported record, or a folder book ({title, size, path}).
function showBookFrame(book) {
  currentBook = book;
  document.getElementById('reader-title').textContent = book.title;
  nameWindow(book);
  document.getElementById('reader-leaf').textContent = book.title + ' \u00b7 ' + formatSize(book.size);
  _enterScreen('screen-reader');
}

async function openBook(id) {
  const book = library.find(function (b) { return b.id === id; });
  if (!book) return;
  book.lastReadAt = Date.now();
  showBookFrame(book);
  try { await saveBookMeta(book); } catch (e) { console.warn('[open]', e); }
}

function _shelfRowOf(book) {
  for (const row of document.querySelectorAll('.lib-book')) {
    if (book.id ? row.dataset.bookId === book.id : row.dataset.path === book.path) return row;
  }
  return null;
}

// Focus goes back to the book's row, so a keyboard reader goes on where they left the list.
function closeBook() {
  const book = currentBook;
  currentBook = null;
  _showScreen('screen-lib');
  const row = book && _shelfRowOf(book);
  if (row) row.focus();
  nameWindow(null);
  publishJumpList();
}

function mostRecentlyReadBook() {
  let best = null;
  for (const book of library) {
    if (book.private || !book.lastReadAt) continue;
    if (!best || book.lastReadAt > best.lastReadAt) best = book;
  }
  return best;
}

// ---- the taskbar button: the jump list's "continue reading" task and an import's progress.

let _jumpListSent;  // the title last sent; undefined until the first call

// A book the reader keeps private never names the task; with none left the list is cleared.
function publishJumpList() {
  const book = mostRecentlyReadBook();
  const title = book ? 'Continue reading \u2014 ' + book.title : null;
  if (title === _jumpListSent) return;
  _jumpListSent = title;
  shellCall('set_jump_list', { title: title }).catch(function (e) { console.warn('[jump list]', e); });
}

let _progressSent = 'none:null';  // nothing shown before the first import

// done of total steps as a bar; total 0 clears it. A call that would paint the same bar is skipped.
function showImportProgress(done, total) {
  const args = total > 0
    ? { progress: Math.min(100, Math.max(0, Math.round(done / total * 100))), state: 'normal' }
    : { progress: null, state: 'none' };
  const key = args.state + ':' + args.progress;
  if (key === _progressSent) return;
  _progressSent = key;
  shellCall('set_taskbar_progress', args).catch(function () {});
}

// ---- the window's dress: its title, its caption's colours, its theme and its backdrop.

const BACKDROPS = ['solid', 'clear', 'mica', 'acrylic'];
const THEMES = ['light', 'dark', 'system'];
const _systemDark = window.matchMedia('(prefers-color-scheme: dark)');
let _backdrop = 'solid';  // the reader's choice; the page paints what the shell can show of it
let _caption = null;  // the caption colours last taken from the theme

function nameWindow(book) {
  const title = book ? book.title + ' \u2014 Lirva' : 'Lirva';
  shellCall('set_window_title', { title: title }).catch(function (e) { reportError('window title', e); });
}

// A custom property's colour as the engine resolves it, in lower-case #rrggbb.
function _liveColor(property) {
  const probe = document.createElement('span');
  probe.style.color = 'var(' + property + ')';
  document.documentElement.appendChild(probe);
  const rgb = getComputedStyle(probe).color.match(/\d+(\.\d+)?/g) || ['0', '0', '0'];
  probe.remove();
  return '#' + rgb.slice(0, 3).map(function (c) { return Math.round(Number(c)).toString(16).padStart(2, '0'); }).join('');
}

// WCAG relative luminance of #rrggbb.
function relativeLuminance(hex) {
  const linear = [1, 3, 5].map(function (at) {
    const c = parseInt(hex.slice(at, at + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
  });
  return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

function captionColors() {
  const paper = _liveColor('--paper');
  return { paper: paper, ink: _liveColor('--ink'), dark: relativeLuminance(paper) < 0.4 };
}

// While a backdrop other than solid is in effect the backdrop carries the dark flag in place of colours.
function sendCaption() {
  _caption = captionColors();
  if (_backdrop === 'solid') {
    shellCall('set_titlebar', _caption).catch(function (e) { reportError('caption', e); });
  } else {
    _sendBackdrop();
  }
}

// The page paints what the shell answers it can show, not what was asked: a see-through page where the
// screen shows nothing through the window would leave its text on black.
function _paintBackdrop(shown) {
  const root = document.documentElement;
  if (shown === 'clear' || shown === 'mica' || shown === 'acrylic') root.dataset.backdrop = shown;
  else delete root.dataset.backdrop;
}

// Solid and clear windows keep the theme's caption; a material window keeps the system's.
function _sendBackdrop() {
  const kind = _backdrop;
  shellCall('set_window_backdrop', { kind: kind, dark: _caption.dark }).then(function (shown) {
    if (kind === _backdrop) _paintBackdrop(shown);
    if (shown !== 'mica' && shown !== 'acrylic')
      shellCall('set_titlebar', _caption).catch(function (e) { reportError('caption', e); });
  }, function (e) {
    if (kind === _backdrop) _paintBackdrop('solid');
    reportError('backdrop', e);
  });
}

// The reader's choice is kept whatever this screen can show, so it takes effect where it can.
function applyBackdrop(kind) {
  if (BACKDROPS.indexOf(kind) < 0) kind = 'solid';
  _backdrop = kind;
  if (kind === 'solid') _paintBackdrop('solid');
  localStorage.setItem('lirva_backdrop', kind);
  if (!_caption) _caption = captionColors();
  _sendBackdrop();
}

function _themeChoice() {
  const stored = localStorage.getItem('lirva_theme');
  return THEMES.indexOf(stored) < 0 ? 'light' : stored;
}

function _setTheme(choice) {
  if (THEMES.indexOf(choice) < 0) choice = 'light';
  localStorage.setItem('lirva_theme', choice);
  const dark = choice === 'dark' || (choice === 'system' && _systemDark.matches);
  document.documentElement.dataset.theme = dark ? 'dark' : 'light';
}

function applyTheme(choice) {
  _setTheme(choice);
  sendCaption();
}

_systemDark.addEventListener('change', function () {
  if (_themeChoice() === 'system') applyTheme('system');
});

// ---- settings: the look, and whether books open with Lirva.

function openSettings() {
  document.getElementById('setting-theme').value = _themeChoice();
  document.getElementById('setting-backdrop').value = _backdrop;
  document.getElementById('settings-notice').textContent = '';
  _enterScreen('screen-settings');
  refreshOpensBooks();
}

function closeSettings() {
  _showScreen('screen-lib');
  document.querySelector('.lib-head [data-act="openSettings"]').focus();
}

function chooseTheme(choice) { applyTheme(choice); }
function chooseBackdrop(kind) { applyBackdrop(kind); }

function refreshOpensBooks() {
  const row = document.getElementById('opens-books');
  shellCall('default_handler_state').then(function (state) {
    if (!state || !state.supported) { row.hidden = true; return; }
    const total = state.ours.length + state.theirs.length;
    document.getElementById('opens-books-state').textContent =
      !state.ours.length ? 'Not the default'
        : !state.theirs.length ? 'Default for every format'
          : 'Default for ' + state.ours.length + ' of ' + total + ' formats';
    document.getElementById('opens-books-others').textContent = state.theirs.join(' \u00b7 ');
    row.hidden = false;
  }, function () { row.hidden = true; });
}

function openDefaultApps() {
  const notice = document.getElementById('settings-notice');
  notice.textContent = '';
  shellCall('open_default_apps').catch(function (e) {
    notice.textContent = /Windows/.test(navigator.userAgent)
      ? "Couldn't open Windows Settings." : "Couldn't open the desktop's settings.";
    reportError('default apps', e);
  });
}

// Back from the system's settings: the choice may have changed there.
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'visible' && document.getElementById('screen-settings').classList.contains('active'))
    refreshOpensBooks();
});

// ---- event delegation: markup names its handler in data-act and its arguments in data-args.

const _actions = { openBook: openBook, closeBook: closeBook, openSettings: openSettings, closeSettings: closeSettings,
  openDefaultApps: openDefaultApps, chooseTheme: chooseTheme, chooseBackdrop: chooseBackdrop };

function _dispatch(event) {
  const el = event.target.closest('[data-act]');
  if (!el) return;
  const handler = _actions[el.dataset.act];
  if (!handler) return;
  let args = [];
  try { args = el.dataset.args ? JSON.parse(el.dataset.args) : []; } catch (e) { return; }
  handler.apply(null, args);
}

document.addEventListener('click', _dispatch);
document.addEventListener('change', function (event) {
  const handler = _actions[event.target.dataset.change];
  if (handler) handler(event.target.value);
});
// A row opens by Enter or Space, as a button does; Escape leaves the reader and Settings.
document.addEventListener('keydown', function (event) {
  if ((event.key === 'Enter' || event.key === ' ') && event.target.matches('.lib-book')) {
    event.preventDefault();
    _dispatch(event);
  } else if (event.key === 'Escape') {
    if (_screenShown('screen-reader')) closeBook();
    else if (_screenShown('screen-settings')) closeSettings();
  }
});
document.addEventListener('securitypolicyviolation', function (event) {
  reportError('policy: ' + event.violatedDirective, (event.blockedURI || 'inline') + ' ' +
    event.sourceFile + ':' + event.lineNumber + ':' + event.columnNumber + ' ' + String(event.sample || '').slice(0, 60));
});

async function init() {
  try {
    await loadLibrary();
  } catch (e) {
    console.warn('[db]', e);
  }
  renderShelf();
  publishJumpList();
}

// The theme is in place before the first paint; the caption follows at it, through the backdrop's call.
_setTheme(_themeChoice());
requestAnimationFrame(function () { applyBackdrop(localStorage.getItem('lirva_backdrop') || 'solid'); });

const _booted = init();
