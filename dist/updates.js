'use strict';
// Program updates: a check a few seconds after the page has loaded and whenever the reader asks, until
// one is found; the found version is kept for the page's life and installed on the reader's word.

const UPDATE_CHECK_DELAY_MS = 3000;

let foundUpdate = null;     // the first {version, notes} found; kept for good
let _installOpen = false;   // an install call has not settled yet
let _checkOpen = false;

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

// An answer without a non-empty version counts as no update; a failed check is not mentioned.
async function checkForUpdate(byReader) {
  if (foundUpdate || _checkOpen) return;
  _checkOpen = true;
  try {
    const info = await shellCall('check_update');
    if (info && typeof info.version === 'string' && info.version !== '') {
      foundUpdate = { version: info.version, notes: typeof info.notes === 'string' ? info.notes : '' };
      _renderUpdate();
    } else if (byReader) {
      _renderUpdate('Lirva is up to date.');
    }
  } catch (e) {
    // Checks that fail stay silent; the next one may succeed.
  } finally {
    _checkOpen = false;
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
