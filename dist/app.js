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
  _byDigest.clear();
  _undigested.clear();
  library.forEach(_indexBook);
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

// ---- the import: book files enter the library a few at a time, each kept with a digest of its content.

// A batch is read a few books at once while earlier books are stored, and what has been read and not yet
// stored stays under a bound, so memory does not grow with the batch. The books already read are stored
// together, a few at a time: one commit for many small books (a commit costs about as much as storing
// a megabyte; 300 small books took a quarter longer in groups of 8 than of 32), while a close loses only
// the books in flight.
const READS_AT_ONCE = 4;
const HELD_BOOKS = 32;
const HELD_BYTES = 32 << 20;
const GROUP_BOOKS = 32;
const GROUP_BYTES = 16 << 20;

const _byDigest = new Map();    // a content's SHA-256 in hex to the book holding it
const _undigested = new Map();  // a size to the books stored before books kept a digest

function _indexBook(book) {
  if (book.digest) {
    _byDigest.set(book.digest, book);
    return;
  }
  const same = _undigested.get(book.size) || [];
  same.push(book);
  _undigested.set(book.size, same);
}

async function _digestOf(bytes) {
  const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(sum, function (b) { return b.toString(16).padStart(2, '0'); }).join('');
}

async function _storedBytes(id) {
  const db = await openDb();
  const tx = db.transaction('content', 'readonly');
  const req = tx.objectStore('content').get(id);
  await _txDone(tx);
  const blob = req.result && req.result.blob;
  return blob ? blob.arrayBuffer() : null;
}

// A book stored before books kept a digest is read back once, when a book of its size first arrives,
// and keeps its digest from then on.
async function _bookHolding(digest, size) {
  const held = _byDigest.get(digest);
  if (held) return held;
  const older = _undigested.get(size) || [];
  while (older.length) {
    const book = older.pop();
    const bytes = await _storedBytes(book.id);
    if (!bytes) continue;
    book.digest = await _digestOf(bytes);
    _byDigest.set(book.digest, book);
    await saveBookMeta(book);
    if (book.digest === digest) return book;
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

// A group's books, with the contents of those new to the library, in one transaction, so a close keeps
// each book whole or not at all.
async function _storeBooks(placed) {
  const db = await openDb();
  const tx = db.transaction(['books', 'content'], 'readwrite');
  for (const p of placed) {
    tx.objectStore('books').put(Object.assign({}, p.book, { addedAt: p.addedAt }));
    if (p.bytes) tx.objectStore('content').put({ id: p.book.id, blob: new Blob([p.bytes]) });
  }
  await _txDone(tx);
}

function _newBook(file) {
  return { id: newBookId(), title: file.name, fileName: file.name, format: _suffix(file.name),
    size: file.bytes.byteLength, addedAt: 0, lastReadAt: 0, private: false, digest: file.digest };
}

// A file the library already holds adds no second record: its book moves to the file's place in the
// batch, once per batch. Answers the group's books once they are stored.
async function _takeInGroup(group, stamp, taken, refused) {
  const placed = [];
  const fresh = new Map();
  for (const { index, file } of group) {
    if (file.reason) {
      refused.push(file);
      continue;
    }
    const held = fresh.get(file.digest) || await _bookHolding(file.digest, file.bytes.byteLength);
    if (held && (taken.has(held) || placed.some(function (p) { return p.book === held; }))) continue;
    const entry = { name: file.name, book: held || _newBook(file), addedAt: stamp(index),
      bytes: held ? null : file.bytes };
    if (!held) fresh.set(file.digest, entry.book);
    placed.push(entry);
  }
  if (!placed.length) return [];
  try {
    await _storeBooks(placed);
  } catch (e) {
    console.warn('[import]', e);
    for (const p of placed) refused.push({ name: p.name, reason: 'it could not be stored' });
    return [];
  }
  return placed.map(function (p) {
    p.book.addedAt = p.addedAt;
    if (p.bytes) {
      library.push(p.book);
      _indexBook(p.book);
    }
    return p.book;
  });
}

// A file of a batch as {name, bytes} or {name, reason}; {name, read} is read only when its turn is near.
// Answers {name, bytes, digest, owned}, the digest worked out while earlier books are being stored, or
// {name, reason}.
async function _readyFile(file) {
  try {
    const read = file.read ? await file.read() : file;
    if (!read.bytes || !read.bytes.byteLength) return { name: file.name, reason: read.reason || 'the file is empty' };
    return { name: file.name, bytes: read.bytes, digest: await _digestOf(read.bytes), owned: Boolean(file.read) };
  } catch (e) {
    return { name: file.name, reason: 'the file could not be read' };
  }
}

// Bytes the import read itself go as soon as their book is stored rather than at the engine's next
// collection, which may come only after hundreds of megabytes more have been read.
function _letGo(file) {
  if (file.owned && typeof file.bytes.transfer === 'function') file.bytes.transfer(0);
}

// The batch under way is noted where a close cannot take it: its names, its first book's arrival stamp,
// and how many have been taken in, in order. A start that finds the note says which books never arrived;
// a book stored just before the close, and not yet counted, is known by its stamp.
const _IMPORT_NOTE_KEY = 'lirva_import_note';
const _IMPORT_TAKEN_KEY = 'lirva_import_taken';

function _noteImportBegun(names, newest) {
  _keepNote(function () { localStorage.setItem(_IMPORT_NOTE_KEY, JSON.stringify({ names: names, newest: newest })); });
}

function _noteImportTaken(count) {
  _keepNote(function () { localStorage.setItem(_IMPORT_TAKEN_KEY, String(count)); });
}

function _noteImportEnded() {
  _keepNote(function () {
    localStorage.removeItem(_IMPORT_NOTE_KEY);
    localStorage.removeItem(_IMPORT_TAKEN_KEY);
  });
}

// A note that cannot be kept (storage full or refused) costs the import nothing.
function _keepNote(write) {
  try { write(); } catch (e) { console.warn('[import note]', e); }
}

function _unfinishedImport() {
  let note = null;
  try { note = JSON.parse(localStorage.getItem(_IMPORT_NOTE_KEY)); } catch (e) { /* no note */ }
  if (!note || !Array.isArray(note.names)) return [];
  let taken = Number(localStorage.getItem(_IMPORT_TAKEN_KEY)) || 0;
  for (const book of library) {
    const index = note.newest - book.addedAt;
    if (index >= 0 && index < note.names.length) taken = Math.max(taken, index + 1);
  }
  return note.names.slice(taken);
}

function tellUnfinishedImport() {
  const lost = _unfinishedImport();
  _noteImportEnded();
  if (!lost.length) return;
  const named = lost.slice(0, 3).map(function (name) { return '\u201c' + name + '\u201d'; }).join(', ');
  const more = lost.length > 3 ? ' and ' + (lost.length - 3) + ' more' : '';
  const one = lost.length === 1;
  setLibraryNotice('not-added', 'Lirva was closed before ' + (one ? 'this book was' : lost.length + ' books were') +
    ' added: ' + named + more + (one ? '. Open it again to add it.' : '. Open them again to add them.'));
}

function _showImportState(done, total) {
  const says = total === 1 ? 'Adding a book\u2026' : 'Adding books: ' + done + ' of ' + total;
  setLibraryNotice('import', total ? says : '');
  showImportProgress(done, total);
  renderShelfSummary();
}

// The one funnel through which book files enter the library. The batch is read, checked and stored a few
// books at a time, in the order given, and each book shows on the shelf once stored, so a close loses
// only the books in flight. A file that cannot be added is named with its reason. Answers the batch's
// books as the shelf now holds them.
async function importFiles(files) {
  if (!files || !files.length) return [];
  importsRunning++;
  try {
    return await _importAll(files);
  } finally {
    importsRunning--;
    _noteImportEnded();
    _showImportState(0, 0);
  }
}

function _heldBytes(file) {
  return file.bytes ? file.bytes.byteLength : 0;
}

// Reads a batch's files in the order given; each call answers the next files that have been read, at
// least one, up to a group.
function _batchReader(files) {
  const slots = [];
  let next = 0, reading = 0, held = 0;
  let arrived = null;
  function readMore() {
    while (slots.length < files.length && reading < READS_AT_ONCE && slots.length - next < HELD_BOOKS &&
           held < HELD_BYTES) {
      const slot = { file: null };
      reading++;
      _readyFile(files[slots.length]).then(function (file) {
        reading--;
        held += _heldBytes(file);
        slot.file = file;
        if (arrived) arrived();
        readMore();
      });
      slots.push(slot);
    }
  }
  return async function nextGroup() {
    readMore();
    while (!slots[next].file) await new Promise(function (resolve) { arrived = resolve; });
    const group = [];
    let bytes = 0;
    while (next < slots.length && slots[next].file && group.length < GROUP_BOOKS &&
           (!group.length || bytes + _heldBytes(slots[next].file) <= GROUP_BYTES)) {
      bytes += _heldBytes(slots[next].file);
      group.push({ index: next, file: slots[next].file });
      slots[next] = null;
      next++;
    }
    held -= bytes;
    readMore();
    return group;
  };
}

async function _importAll(files) {
  const stamp = _arrivalStamps(files.length);
  const taken = new Set();
  const refused = [];
  const nextGroup = _batchReader(files);
  _noteImportBegun(files.map(function (f) { return f.name; }), stamp(0));
  _showImportState(0, files.length);
  for (let done = 0; done < files.length;) {
    const group = await nextGroup();
    const stored = await _takeInGroup(group, stamp, taken, refused);
    group.forEach(function (g) { _letGo(g.file); });
    done += group.length;
    _noteImportTaken(done);
    for (const book of stored) {
      taken.add(book);
      shelveBook(book);
    }
    _showImportState(done, files.length);
  }
  tellNotAdded(refused);
  return Array.from(taken);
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

function _shelfRow(book) {
  const item = bookRow(book.title, book.size, 'openBook', book.id);
  item.dataset.bookId = book.id;
  item.dataset.addedAt = book.addedAt;
  return item;
}

function renderShelf() {
  const shelf = document.getElementById('lib-shelf');
  const books = library.slice().sort(function (a, b) { return b.addedAt - a.addedAt; });
  shelf.replaceChildren.apply(shelf, books.map(_shelfRow));
  renderShelfSummary();
}

// One book's row put in its place (newest first) without redrawing the shelf, so an import of many books
// costs one row each and the reader's focus stays where it is.
function shelveBook(book) {
  const shelf = document.getElementById('lib-shelf');
  const row = _shelfRowOf(book) || _shelfRow(book);
  row.dataset.addedAt = book.addedAt;
  let next = null;
  for (const r of shelf.children) {
    if (r !== row && Number(r.dataset.addedAt) < book.addedAt) { next = r; break; }
  }
  if (row.parentNode !== shelf || row.nextElementSibling !== next) shelf.insertBefore(row, next);
  renderShelfSummary();
}

// Until the desktop's hand-over at start has been taken, an empty shelf may only be one still filling;
// while books are being added it is one filling.
function renderShelfSummary() {
  const count = library.length + folderBookCount;
  document.getElementById('lib-empty').hidden = count > 0 || !handedOverTaken || importsRunning > 0;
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
  tellUnfinishedImport();
  publishJumpList();
}

// The theme is in place before the first paint; the caption follows at it, through the backdrop's call.
_setTheme(_themeChoice());
requestAnimationFrame(function () { applyBackdrop(localStorage.getItem('lirva_backdrop') || 'solid'); });

const _booted = init();
