'use strict';
// The watched library folder: connecting and disconnecting it, its books beside the imported ones,
// and the silent rescans that the shell's change callback asks for.

const FOLDER_RECORD_KEY = 'lirva_folder';
const FOLDER_SETTLE_MS = 800;

let folderRows = [];
let _folderSettleTimer = null;
let _folderRefreshing = false;
let _folderRefreshAgain = false;

function _folderRecord() {
  try { return JSON.parse(localStorage.getItem(FOLDER_RECORD_KEY) || 'null'); } catch (e) { return null; }
}

// A listing refused because the root is not there means the folder is gone: a root not found (error 2
// on every system, 3 on Windows), a path through a file (20 on Linux; a device not found on Windows) or
// a root that is no folder now. Any other refusal (no permission, a device error) may pass: it judges nothing.
const FOLDER_GONE_ERRORS = [2, 3, 20];

function _folderGone(failure) {
  const text = String(failure);
  if (text === "that isn't a folder") return true;
  const code = /^cannot read that folder: .*\(os error (\d+)\)$/.exec(text);
  return code !== null && FOLDER_GONE_ERRORS.indexOf(Number(code[1])) >= 0;
}

// One listing of the stored root; every listing re-arms the shell's watch, whose answer is ignored.
// A listing that comes back after the reader disconnected or changed the folder is dropped unused.
async function _scanFolderOnce() {
  const record = _folderRecord();
  if (!record) {
    folderRows = [];
    return renderFolderShelf();
  }
  let entries = null;
  let failure = null;
  try {
    entries = await shellCall('folder_list', { root: record.root });
  } catch (e) {
    failure = e;
    reportError('folder: ' + e);
  }
  const now = _folderRecord();
  if (!now || now.root !== record.root) return;
  if (Array.isArray(entries)) {
    folderRows = entries.map(function (e) {
      return { path: e.path, name: e.name, size: e.size, revision: String(e.modified) };
    });
    setLibraryNotice('folder', '');
  } else if (_folderGone(failure)) {
    // The connection stays, so the books return with the folder at the next listing.
    folderRows = [];
    setLibraryNotice('folder', 'The folder \u201c' + record.root + '\u201d cannot be found.');
  }
  renderFolderShelf();
  shellCall('folder_watch', { root: record.root }).catch(function () {});
}

// Refreshes never overlap: any number of calls during one cause exactly one more after it.
async function refreshFolder() {
  if (_folderRefreshing) {
    _folderRefreshAgain = true;
    return;
  }
  _folderRefreshing = true;
  try {
    do {
      _folderRefreshAgain = false;
      await _scanFolderOnce();
    } while (_folderRefreshAgain);
  } finally {
    _folderRefreshing = false;
  }
}

// The shell calls this once a burst of changes in the watched folder has been quiet for a while.
window.__lirvaFolderChanged = function () {
  if (!_folderRecord()) return;
  if (_folderSettleTimer !== null) clearTimeout(_folderSettleTimer);
  _folderSettleTimer = setTimeout(function () {
    _folderSettleTimer = null;
    refreshFolder();
  }, FOLDER_SETTLE_MS);
};

async function connectFolder() {
  let root = null;
  try {
    root = await shellCall('folder_pick');
  } catch (e) {
    return reportError('folder pick: ' + e);
  }
  if (!root) return;
  localStorage.setItem(FOLDER_RECORD_KEY, JSON.stringify({ root: root }));
  renderFolderControls();
  refreshFolder();
}

// The folder is forgotten first, so a callback still on its way finds nothing to rescan.
function disconnectFolder() {
  localStorage.removeItem(FOLDER_RECORD_KEY);
  if (_folderSettleTimer !== null) clearTimeout(_folderSettleTimer);
  _folderSettleTimer = null;
  folderRows = [];
  setLibraryNotice('folder', '');
  renderFolderControls();
  renderFolderShelf();
  shellCall('folder_unwatch').catch(function () {});
}

function _folderName(root) {
  const parts = String(root).split(/[\\/]/).filter(Boolean);
  return parts.length ? parts[parts.length - 1] : String(root);
}

// The control sits in the library's header line, before Settings.
function _folderControl() {
  let button = document.getElementById('folder-connect');
  if (button) return button;
  button = document.createElement('button');
  button.type = 'button';
  button.id = 'folder-connect';
  button.className = 'lib-settings';
  button.addEventListener('click', function () {
    if (_folderRecord()) disconnectFolder();
    else connectFolder();
  });
  const settings = document.querySelector('.lib-head [data-act="openSettings"]');
  settings.parentNode.insertBefore(button, settings);
  return button;
}

function _folderSection() {
  let section = document.getElementById('folder-lib');
  if (section) return section;
  section = document.createElement('section');
  section.id = 'folder-lib';
  section.setAttribute('aria-labelledby', 'folder-head');
  const head = document.createElement('h2');
  head.id = 'folder-head';
  head.className = 'lib-folder-head';
  const shelf = document.createElement('ul');
  shelf.id = 'folder-shelf';
  shelf.className = 'lib-shelf';
  section.append(head, shelf);
  document.getElementById('lib-shelf').after(section);
  return section;
}

function renderFolderControls() {
  _folderControl().textContent = _folderRecord() ? 'Disconnect folder' : 'Connect folder';
}

// Newest first, as the imported books are; the file's last change stands for its arrival.
function _folderOrder(a, b) {
  return Number(b.revision) - Number(a.revision) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
}

function renderFolderShelf() {
  const record = _folderRecord();
  const section = _folderSection();
  section.hidden = !record;
  document.getElementById('folder-head').textContent = record ? _folderName(record.root) : '';
  const shelf = document.getElementById('folder-shelf');
  shelf.replaceChildren.apply(shelf, folderRows.slice().sort(_folderOrder).map(function (row) {
    const item = bookRow(row.name, row.size, 'openFolderBook', row.path);
    item.dataset.path = row.path;
    return item;
  }));
  folderBookCount = folderRows.length;
  renderShelfSummary();
}

function openFolderBook(path) {
  const row = folderRows.find(function (r) { return r.path === path; });
  if (row) showBookFrame({ title: row.name, size: row.size, path: row.path });
}

_actions.openFolderBook = openFolderBook;
renderFolderControls();
renderFolderShelf();
if (_folderRecord()) refreshFolder();
