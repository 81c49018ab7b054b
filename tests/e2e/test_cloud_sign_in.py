"""Sign-in to cloud storage: open_auth hands the address to the desktop's browser, the loopback
responder catches the browser's redirect, and the page redeems the code at a fake provider."""

import base64
import hashlib
import json
import os
import shlex
import socket
import time
import unittest
import urllib.parse

from lirva_driver import DisplayTest, Profile, Session
from support_network import LoopbackServer

FAKE_CLOUD_BINARY = os.environ.get("LIRVA_FAKE_CLOUD_BINARY", "")
FAKE_CLOUD_PORT = int(os.environ.get("LIRVA_FAKE_CLOUD_PORT", "0"))
AUTH_PORT = 47017
REDIRECT = f"http://localhost:{AUTH_PORT}/auth"
CLIENT_ID = "lirva-e2e-client"

# Keeps every result the shell hands to the page, in place of the page's own handler.
RECORD_RESULTS = ("window.__results = []; "
                  "window.__lirvaAuthResult = function (r) { window.__results.push([Object.keys(r), r]); };")
RESULTS = "return window.__results.length >= arguments[0] && window.__results"
STATUS = ("const s = document.getElementById('cloud-status'); "
          "return s && s.dataset.state === arguments[0] && s.textContent")


def install_browser(profile, program=None):
    """The desktop's default handler for http and https, in the profile's own XDG folders: a script
    that records each address it is given (or `program`, which may not exist)."""
    record = os.path.join(profile.root, "browser-urls")
    script = os.path.join(profile.root, "browser")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> {shlex.quote(record)}\n")
    os.chmod(script, 0o755)
    applications = os.path.join(profile.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "lirva-test-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                f"Exec={program or script} %u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    os.makedirs(profile.env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(profile.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=lirva-test-browser.desktop\n"
                "x-scheme-handler/https=lirva-test-browser.desktop\n")
    return record


def opened_urls(record, count, timeout=20.0):
    deadline = time.monotonic() + timeout
    urls = []
    while time.monotonic() < deadline:
        if os.path.exists(record):
            with open(record) as f:
                urls = f.read().splitlines()
            if len(urls) >= count:
                return urls
        time.sleep(0.05)
    raise TimeoutError(f"the browser was handed {urls!r}, not {count} addresses")


def redirect(target, timeout=20.0):
    """What the reader's browser does after the consent screen: one request to the responder."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", AUTH_PORT), timeout=10)
            break
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)
    with s:
        s.sendall(f"GET {target} HTTP/1.1\r\nHost: localhost:{AUTH_PORT}\r\n\r\n".encode())
        chunks = []
        while data := s.recv(65536):
            chunks.append(data)
        return b"".join(chunks).decode()


def refused():
    try:
        socket.create_connection(("127.0.0.1", AUTH_PORT), timeout=5).close()
        return False
    except ConnectionRefusedError:
        return True


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class FakeProvider:
    """The provider's token endpoint on the port the test program was built with."""

    def __init__(self, good_code):
        self.good_code = good_code
        self.server = LoopbackServer(self.answer, port=FAKE_CLOUD_PORT)

    def answer(self, request):
        cors = [("Access-Control-Allow-Origin", "*"), ("Content-Type", "application/json")]
        form = urllib.parse.parse_qs(request.body.decode())
        if request.path == "/oauth2/token" and form.get("code") == [self.good_code]:
            return 200, cors, json.dumps({"access_token": "token-1", "token_type": "bearer",
                                          "account_id": "dbid:e2e"}).encode()
        return 400, cors, b'{"error": "invalid_grant"}'

    def token_requests(self):
        return [urllib.parse.parse_qs(r.body.decode()) for r in self.server.received("/oauth2/token")]

    def close(self):
        self.server.close()


class CloudSignIn(DisplayTest):
    def setUp(self):
        self.profile = Profile(self.display)
        self.cleanups = []

    def tearDown(self):
        for cleanup in reversed(self.cleanups):
            cleanup()
        self.profile.cleanup()

    def start(self, browser=None):
        record = install_browser(self.profile, browser)
        session = Session(self.profile, binary=FAKE_CLOUD_BINARY)
        self.cleanups.append(session.close)
        session.wait_loaded()
        return session, record

    def provider(self, good_code="good-code"):
        provider = FakeProvider(good_code)
        self.cleanups.append(provider.close)
        return provider

    # ---- the command and its responder

    def test_browser_gets_the_address_and_the_redirect_reaches_the_page(self):
        s, record = self.start()
        s.execute(RECORD_RESULTS)
        url = "https://provider.example/authorize?a=1&b=%20x"
        self.assertEqual(s.invoke("open_auth", {"url": url, "port": AUTH_PORT}), ("ok", None))
        self.assertEqual(opened_urls(record, 1), [url])
        reply = redirect("/auth?code=c%2B1&state=s1")
        self.assertIn("Content-Length: 309\r\n", reply)
        self.assertEqual(s.wait_for(RESULTS, 20.0, 1), [[["code", "state"], {"code": "c+1", "state": "s1"}]])
        self.assertTrue(refused(), "the responder answers one redirect only")

    def test_second_open_auth_while_one_waits_shares_the_one_responder(self):
        s, record = self.start()
        s.execute(RECORD_RESULTS)
        for n in (1, 2):
            self.assertEqual(s.invoke("open_auth", {"url": f"http://provider.example/{n}", "port": AUTH_PORT}),
                             ("ok", None))
        self.assertEqual(opened_urls(record, 2), ["http://provider.example/1", "http://provider.example/2"])
        self.assertIn("Content-Length: 293\r\n", redirect("/auth?error=access_denied"))
        self.assertEqual(s.wait_for(RESULTS, 20.0, 1), [[["error"], {"error": "access_denied"}]])
        self.assertTrue(refused())

    def test_port_held_by_another_program_reports_port_busy_and_still_opens_the_browser(self):
        s, record = self.start()
        s.execute(RECORD_RESULTS)
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", AUTH_PORT))
        holder.listen(1)
        with holder:
            self.assertEqual(s.invoke("open_auth", {"url": "https://provider.example/", "port": AUTH_PORT}),
                             ("ok", None))
            self.assertEqual(s.wait_for(RESULTS, 20.0, 1), [[["error"], {"error": "port-busy"}]])
        self.assertEqual(opened_urls(record, 1), ["https://provider.example/"])
        # The failed start left no responder behind: the next sign-in gets one.
        self.assertEqual(s.invoke("open_auth", {"url": "https://provider.example/", "port": AUTH_PORT}),
                         ("ok", None))
        self.assertIn("Content-Length: 293\r\n", redirect("/favicon.ico"))
        self.assertEqual(s.wait_for(RESULTS, 20.0, 2)[1], [["error"], {"error": "denied"}])

    def test_file_and_capitalised_schemes_are_refused_yet_the_responder_waits(self):
        s, record = self.start()
        s.execute(RECORD_RESULTS)
        for url in ("file:///etc/passwd", "HTTPS://provider.example/"):
            self.assertEqual(s.invoke("open_auth", {"url": url, "port": AUTH_PORT}),
                             ("err", "refusing to open a non-http url"))
        self.assertIn("Content-Length: 309\r\n", redirect("/auth?code=k"))
        self.assertEqual(s.wait_for(RESULTS, 20.0, 1), [[["code"], {"code": "k"}]])
        self.assertFalse(os.path.exists(record), "no browser was started")

    def test_browser_that_cannot_start_rejects_and_the_page_says_so(self):
        s, _ = self.start(browser="/nonexistent/browser")
        outcome, error = s.invoke("open_auth", {"url": "https://provider.example/", "port": AUTH_PORT})
        self.assertEqual(outcome, "err")
        self.assertTrue(error.startswith("ShellExecute failed (") and error.endswith(")") and len(error) > 23, error)
        s.execute("document.getElementById('cloud-connect').click()")
        self.assertIn("browser could not be opened", s.wait_for(STATUS, 20.0, "failed"))

    # ---- the page's sign-in against the fake provider

    def begin_sign_in(self, s, record):
        """Presses the control; answers the query of the address the browser was handed."""
        s.execute("document.getElementById('cloud-connect').click()")
        url = opened_urls(record, 1)[-1]
        base, _, query = url.partition("?")
        self.assertEqual(base, f"http://127.0.0.1:{FAKE_CLOUD_PORT}/oauth2/authorize")
        return {k: v[0] for k, v in urllib.parse.parse_qs(query).items()}

    def test_whole_sign_in_redeems_the_code_with_the_verifier(self):
        provider = self.provider()
        s, record = self.start()
        params = self.begin_sign_in(s, record)
        self.assertEqual((params["response_type"], params["client_id"], params["redirect_uri"],
                          params["code_challenge_method"]), ("code", CLIENT_ID, REDIRECT, "S256"))
        self.assertGreaterEqual(len(params["state"]), 16)
        reply = redirect("/auth?code=good-code&state=" + urllib.parse.quote(params["state"]))
        self.assertIn("Content-Length: 309\r\n", reply)
        self.assertEqual(s.wait_for(STATUS, 20.0, "connected"), "Cloud storage connected.")
        [form] = provider.token_requests()
        self.assertEqual((form["grant_type"], form["code"], form["client_id"], form["redirect_uri"]),
                         (["authorization_code"], ["good-code"], [CLIENT_ID], [REDIRECT]))
        verifier = form["code_verifier"][0]
        self.assertEqual(b64url(hashlib.sha256(verifier.encode()).digest()), params["code_challenge"])

    def test_redirect_with_another_state_is_not_redeemed(self):
        provider = self.provider()
        s, record = self.start()
        self.begin_sign_in(s, record)
        redirect("/auth?code=good-code&state=forged")
        self.assertIn("did not belong to this sign-in", s.wait_for(STATUS, 20.0, "failed"))
        self.assertEqual(provider.token_requests(), [])

    def test_declined_consent_is_shown_and_a_bare_redirect_passes_silently(self):
        provider = self.provider()
        s, record = self.start()
        params = self.begin_sign_in(s, record)
        redirect("/auth?error=access_denied&state=" + urllib.parse.quote(params["state"]))
        self.assertIn("access_denied", s.wait_for(STATUS, 20.0, "failed"))
        self.begin_sign_in(s, record)
        redirect("/auth")
        s.wait_for("return document.getElementById('cloud-status').textContent === ''")
        self.assertEqual(provider.token_requests(), [])

    def test_provider_that_refuses_the_code_is_shown(self):
        provider = self.provider(good_code="another-code")
        s, record = self.start()
        params = self.begin_sign_in(s, record)
        redirect("/auth?code=stale-code&state=" + urllib.parse.quote(params["state"]))
        self.assertIn("refused", s.wait_for(STATUS, 20.0, "failed"))
        self.assertEqual(len(provider.token_requests()), 1)


if __name__ == "__main__":
    unittest.main()
