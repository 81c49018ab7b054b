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

// One listing of the stored root; every listing re-arms the shell's watch, whose answer is ignored.
// A listing that comes back after the reader disconnected or changed the folder is dropped unused.
async function _scanFolderOnce() {
  const record = _folderRecord();
  if (!record) {
    folderRows = [];
    return renderFolderShelf();
  }
  let entries = null;
  try {
    entries = await shellCall('folder_list', { root: record.root });
  } catch (e) {
    reportError('folder: ' + e);
  }
  const now = _folderRecord();
  if (!now || now.root !== record.root) return;
  if (Array.isArray(entries)) {
    folderRows = entries.map(function (e) {
      return { path: e.path, name: e.name, size: e.size, revision: String(e.modified) };
    });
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
  renderFolderControls();
  renderFolderShelf();
  shellCall('folder_unwatch').catch(function () {});
}

function _folderSection() {
  let section = document.getElementById('folder-lib');
  if (section) return section;
  section = document.createElement('section');
  section.id = 'folder-lib';
  section.setAttribute('aria-label', 'Library folder');
  const button = document.createElement('button');
  button.type = 'button';
  button.id = 'folder-connect';
  button.className = 'reader-back';
  button.addEventListener('click', function () {
    if (_folderRecord()) disconnectFolder();
    else connectFolder();
  });
  const shelf = document.createElement('ul');
  shelf.id = 'folder-shelf';
  shelf.className = 'lib-shelf';
  section.append(button, shelf);
  document.getElementById('lib-shelf').after(section);
  return section;
}

function renderFolderControls() {
  _folderSection();
  document.getElementById('folder-connect').textContent = _folderRecord() ? 'Disconnect folder' : 'Connect folder';
}

function renderFolderShelf() {
  _folderSection();
  const shelf = document.getElementById('folder-shelf');
  shelf.replaceChildren.apply(shelf, folderRows.map(function (row) {
    const item = document.createElement('li');
    item.className = 'lib-book';
    item.dataset.path = row.path;
    item.append.apply(item, bookRowParts(row.name, row.size));
    return item;
  }));
}

renderFolderControls();
if (_folderRecord()) refreshFolder();
