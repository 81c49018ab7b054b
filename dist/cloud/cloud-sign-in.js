'use strict';
// Cloud storage sign-in: the authorisation-code flow with PKCE. The provider's consent screen opens
// in the reader's browser, the shell catches the browser's redirect on a loopback port and hands the
// result to window.__lirvaAuthResult.

const _DESKTOP_AUTH_PORT = 47017;
const _AUTH_REDIRECT = 'http://localhost:' + _DESKTOP_AUTH_PORT + '/auth';

// From the start of a sign-in to its result: { verifier, state, redirect }.
let _pendingSignIn = null;
// The provider's token answer, held for this run only so the token never rests on disk.
let _cloudSession = null;

function _cloudProvider() {
  const provider = window.__LIRVA_CLOUD_PROVIDER__;
  return provider && provider.clientId ? provider : null;
}

function _base64url(bytes) {
  let text = '';
  for (const b of new Uint8Array(bytes)) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function _randomText(byteCount) {
  return _base64url(crypto.getRandomValues(new Uint8Array(byteCount)));
}

async function _challengeFor(verifier) {
  return _base64url(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier)));
}

function _showCloudStatus(text, state) {
  const status = document.getElementById('cloud-status');
  if (!status) return;
  status.textContent = text;
  if (state) status.dataset.state = state;
  else delete status.dataset.state;
}

function _cloudFailed(reason) {
  _showCloudStatus('Cloud storage was not connected: ' + reason + '.', 'failed');
}

async function _redeemCode(code, pending) {
  const provider = _cloudProvider();
  _showCloudStatus('Connecting\u2026', 'connecting');
  let answer = null;
  try {
    const response = await fetch(provider.tokenUrl, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        grant_type: 'authorization_code', code: code, client_id: provider.clientId,
        redirect_uri: pending.redirect, code_verifier: pending.verifier,
      }),
    });
    answer = response.ok ? await response.json() : null;
  } catch (e) {
    return _cloudFailed('the provider could not be reached');
  }
  if (!answer || typeof answer.access_token !== 'string') return _cloudFailed('the provider refused the sign-in');
  _cloudSession = answer;
  _showCloudStatus('Cloud storage connected.', 'connected');
}

// The shell calls this once per redirect (or with "port-busy"); the page itself with "browser".
function _onAuthResult(result) {
  const r = result || {};
  const pending = _pendingSignIn;
  _pendingSignIn = null;
  if (typeof r.code === 'string' && r.code) {
    // The shell hands over whatever reached its port; only the answer to our own request counts.
    if (!pending || r.state !== pending.state) return _cloudFailed('the answer did not belong to this sign-in');
    return _redeemCode(r.code, pending);
  }
  const error = typeof r.error === 'string' ? r.error : '';
  // "denied" is the reader changing their mind; an empty answer says nothing either.
  if (!error || error === 'denied') return _showCloudStatus('');
  _cloudFailed(error === 'browser' ? 'the browser could not be opened' : 'the provider answered \u201c' + error + '\u201d');
}

async function connectCloudStorage() {
  const provider = _cloudProvider();
  if (!provider) return;
  const verifier = _randomText(32);
  const state = _randomText(16);
  const params = new URLSearchParams({
    response_type: 'code', client_id: provider.clientId, redirect_uri: _AUTH_REDIRECT,
    code_challenge: await _challengeFor(verifier), code_challenge_method: 'S256', state: state,
    token_access_type: 'offline',
  });
  _pendingSignIn = { verifier: verifier, state: state, redirect: _AUTH_REDIRECT };
  window.__lirvaAuthResult = _onAuthResult;
  _showCloudStatus('Waiting for the sign-in in your browser\u2026', 'waiting');
  shellCall('open_auth', { url: provider.authorizeUrl + '?' + params.toString(), port: _DESKTOP_AUTH_PORT })
    .catch(function (e) {
      reportError('open_auth', e);
      window.__lirvaAuthResult({ error: 'browser' });
    });
}

function _installCloudControl() {
  if (!_shellInvoker() || !_cloudProvider()) return;
  const head = document.querySelector('.lib-head');
  const button = document.createElement('button');
  button.type = 'button';
  button.id = 'cloud-connect';
  button.className = 'cloud-connect';
  button.textContent = 'Connect cloud storage';
  button.addEventListener('click', connectCloudStorage);
  const status = document.createElement('span');
  status.id = 'cloud-status';
  status.className = 'cloud-status';
  status.setAttribute('role', 'status');
  head.append(button, status);
}

window.__lirvaAuthResult = _onAuthResult;
_installCloudControl();
