#!/usr/bin/env python3
# sandbox: --wm
"""The sandbox gives what the end-to-end tests rely on: platform names, verified TLS, the double, a keyring, a display."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402


def curl(*args):
    return e2e.run(["curl", "-s", "-S", "--max-time", "10", *args])


class Sandbox(unittest.TestCase):
    def test_every_platform_name_serves_verified_tls(self):
        for url in ["https://app.vandik.io/a", "https://app.vandik.io:8443/b", "https://vandik.io/c",
                    "https://x.vandik.io/d", "https://evil.test/e", "https://evilvandik.io/f",
                    "https://vandik.io.evil.test/g"]:
            with self.subTest(url=url):
                r = curl("-o", "/dev/null", "-w", "%{http_code}", url)
                self.assertEqual(r.stdout.decode(), "200", r.stderr)

    def test_plain_http_is_served_too(self):
        r = curl("-o", "/dev/null", "-w", "%{http_code}", "http://app.vandik.io/")
        self.assertEqual(r.stdout.decode(), "200")

    def test_a_certificate_from_another_ca_is_refused(self):
        other = os.path.join(e2e.sandbox_dir(), "other-ca")
        subprocess.run([os.path.join(os.path.dirname(e2e.__file__), "make_certs.sh"), other, "x"], check=True)
        r = curl("--cacert", os.path.join(other, "ca.pem"), "https://app.vandik.io/")
        self.assertEqual(r.returncode, 60, r.stderr)  # peer certificate cannot be authenticated

    def test_requests_are_recorded_and_routes_answer(self):
        e2e.set_routes([{"method": "POST", "path": "/api/x", "status": 403, "body": "{\"no\":1}"},
                        {"method": "POST", "path": "/api/closed", "mode": "close"}])
        r = curl("-H", "X-Probe: 1", "-d", "{\"a\":1}", "-w", "%{http_code}", "https://app.vandik.io/api/x?q=1")
        self.assertEqual(r.stdout.decode(), "{\"no\":1}403")
        seen = e2e.wait_for_request(lambda q: q["path"] == "/api/x?q=1")
        self.assertEqual((seen["host"], seen["method"], seen["body"]), ("app.vandik.io", "POST", "{\"a\":1}"))
        self.assertEqual(e2e.header(seen, "x-probe"), "1")
        self.assertNotEqual(curl("-d", "x", "https://app.vandik.io/api/closed").returncode, 0)

    def test_pages_are_served_from_the_pages_folder(self):
        e2e.write_page("/app/t/index.html", "<p>hi</p>")
        self.assertEqual(curl("https://app.vandik.io/app/t/?x=1").stdout.decode(), "<p>hi</p>")

    def test_keyring_is_unlocked_without_a_prompt(self):
        store = e2e.run(["secret-tool", "store", "--label=t", "service", "s", "username", "u"], stdin=b"sec")
        self.assertEqual(store.returncode, 0, store.stderr)
        self.assertEqual(e2e.run(["secret-tool", "lookup", "service", "s", "username", "u"]).stdout, b"sec")

    def test_display_has_a_window_manager(self):
        r = e2e.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
        self.assertIn(b"window id", r.stdout)


if __name__ == "__main__":
    e2e.main()
