'use strict';
// Program updates: a check a few seconds after the page has loaded and whenever the reader asks, until
// one is found; the found version is kept for the page's life and installed on the reader's word.

const UPDATE_CHECK_DELAY_MS = 3000;
// A check the reader waits on ends in an answer by then, even when the network never answers it.
const UPDATE_CHECK_LIMIT_MS = 10000;

let foundUpdate = null;     // the first {version, notes} found; kept for good
let _installOpen = false;   // an install call has not settled yet
let _readerCheckOpen = false;

function _updateEls() {
  return {
    bar: document.getElementById('update-bar'),
    text: document.getElementById('update-text'),
    install: document.getElementById('update-install'),
    check: document.getElementById('update-check'),
  };
}

function _renderUpdate(message) {
  const els = _updateEls();
  if (!els.bar) return;
  els.check.hidden = foundUpdate !== null;
  els.bar.hidden = foundUpdate === null && !message;
  els.install.hidden = foundUpdate === null;
  els.install.disabled = _installOpen;
  if (message) els.text.textContent = message;
  else if (foundUpdate) els.text.textContent = 'Lirva ' + foundUpdate.version + ' is available.';
}

// One call of the shell's check; answers whether an update is known now. An answer without a non-empty
// version counts as no update. A late answer still names a version that it finds.
async function _askForUpdate() {
  const info = await shellCall('check_update');
  if (!foundUpdate && info && typeof info.version === 'string' && info.version !== '') {
    foundUpdate = { version: info.version, notes: typeof info.notes === 'string' ? info.notes : '' };
    _renderUpdate();
  }
  return foundUpdate !== null;
}

function _withinLimit(promise) {
  let timer;
  const limit = new Promise(function (resolve, reject) {
    timer = setTimeout(function () { reject('no answer within ' + UPDATE_CHECK_LIMIT_MS + ' ms'); }, UPDATE_CHECK_LIMIT_MS);
  });
  return Promise.race([promise, limit]).finally(function () { clearTimeout(timer); });
}

// The reader's check is their own call, so an automatic one still open, or stuck, never swallows it;
// a click while it runs is answered by saying so again.
async function checkForUpdate(byReader) {
  if (foundUpdate) return;
  if (!byReader) return _askForUpdate().catch(function () {});
  _renderUpdate('Checking for updates\u2026');
  if (_readerCheckOpen) return;
  _readerCheckOpen = true;
  try {
    if (!await _withinLimit(_askForUpdate())) _renderUpdate('Lirva is up to date.');
  } catch (e) {
    console.warn('[update]', e);
    if (!foundUpdate) _renderUpdate("Couldn't check for updates. Check your connection and try again.");
  } finally {
    _readerCheckOpen = false;
  }
}

async function installUpdate() {
  if (!foundUpdate || _installOpen || importsRunning > 0) return;
  _installOpen = true;
  _renderUpdate('Installing Lirva ' + foundUpdate.version + '…');
  try {
    await shellCall('install_update');
  } catch (e) {
    console.error('[update]', e);
    _installOpen = false;
    _renderUpdate('The update could not be installed. Lirva keeps running as it is; try again later.');
    _updateEls().install.textContent = 'Try again';
  }
}

_actions.installUpdate = function () { installUpdate(); };
_actions.checkForUpdate = function () { checkForUpdate(true); };

window.addEventListener('load', function () {
  setTimeout(function () { checkForUpdate(false); }, UPDATE_CHECK_DELAY_MS);
});
