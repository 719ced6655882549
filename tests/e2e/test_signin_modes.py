#!/usr/bin/env python3
# sandbox:
"""The one-shot sign-in modes of the real binary: every line, stream and exit status, against the real
keyring of the sandbox and the platform double."""
import json
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402
from signin import signin_dir  # noqa: E402

SERVICE = "io.vandik.desktop.signin"
TOKEN = "refresh.Token-0123456789/+=~_abcdef"
VALID = '{"v":1,"user_id":"u-7","refresh_token":"%s","updated_at":1700000000000}' % TOKEN
OURS = ["service", SERVICE, "username", "shared", "target", "default"]


def store_item(secret, attributes=OURS):
    r = e2e.run(["secret-tool", "store", "--label=seeded"] + attributes, stdin=secret)
    assert r.returncode == 0, r.stderr


def items():
    r = e2e.run(["secret-tool", "search", "--all", "--unlock", "service", SERVICE])
    return r.stdout.decode("utf-8", "replace").count("[/")


def fresh_lock(age_seconds=0):
    d = signin_dir()
    os.makedirs(d, exist_ok=True)
    path = os.path.join(d, "device.lock")
    with open(path, "w") as f:
        f.write("1\n")
    if age_seconds:
        then = time.time() - age_seconds
        os.utime(path, (then, then))
    return path


def marker(directory=None):
    try:
        with open(os.path.join(directory or signin_dir(), "signed-out-at")) as f:
            return f.read()
    except FileNotFoundError:
        return None


def logouts():
    return [r for r in e2e.read_requests() if r["path"] == "/api/auth/logout"]


class Modes(unittest.TestCase):
    def setUp(self):
        e2e.run(["secret-tool", "clear", "service", SERVICE])
        self.assertEqual(items(), 0)
        e2e.clear_requests()
        e2e.set_routes([{"method": "POST", "path": "/api/auth/logout", "status": 200,
                         "headers": {"Content-Type": "application/json"}, "body": "{}"}])
        shutil.rmtree(signin_dir(), ignore_errors=True)

    def mode(self, *flags, env=None):
        env = dict(env or {})
        # The modes ignore a key log wish: no TLS secret of the token's request is written.
        env.setdefault("SSLKEYLOGFILE", os.path.join(e2e.sandbox_dir(), "keylog"))
        start = time.monotonic()
        r = e2e.run([e2e.binary()] + list(flags), env=env, timeout=30)
        self.took = time.monotonic() - start
        out, err = r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")
        self.assertNotIn(TOKEN, out + err)
        return out, err, r.returncode

    def assert_no_token_in_files(self):
        for top in (os.environ["HOME"], os.environ["XDG_RUNTIME_DIR"], os.environ["XDG_CONFIG_HOME"],
                    os.environ["XDG_CACHE_HOME"], os.environ["XDG_DATA_HOME"]):
            for root, _, files in os.walk(top):
                for name in files:
                    path = os.path.join(root, name)
                    try:
                        with open(path, "rb") as f:
                            data = f.read()
                    except OSError:
                        continue
                    self.assertNotIn(TOKEN.encode(), data, path)

    # state mode

    def test_state_with_a_record_is_signed_in(self):
        store_item(VALID.encode())
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed in\n", "", 0))
        self.assertEqual(items(), 1)
        self.assertFalse(os.path.exists(signin_dir()), "the state mode takes no lock")
        self.assertEqual(e2e.read_requests(), [])

    def test_state_without_a_record_is_signed_out(self):
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed out\n", "", 0))

    def test_state_with_a_damaged_item_is_signed_out_and_keeps_it(self):
        store_item(b"{}")
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed out\n", "", 0))
        self.assertEqual(items(), 1)

    def test_state_with_a_secret_that_is_not_utf8_is_signed_out(self):
        store_item(b'{"v":1,\xff}')
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed out\n", "", 0))

    def test_state_with_an_item_without_target_is_signed_in(self):
        store_item(VALID.encode(), ["service", SERVICE, "username", "shared"])
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed in\n", "", 0))

    def test_state_ignores_a_held_lock(self):
        store_item(VALID.encode())
        lock = fresh_lock()
        self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed in\n", "", 0))
        self.assertLess(self.took, 2.5)
        self.assertTrue(os.path.exists(lock))

    def test_state_wins_when_both_flags_are_given(self):
        for flags in (["--vandik-signout", "--vandik-signin-state"], ["--vandik-signin-state", "--vandik-signout"]):
            with self.subTest(flags=flags):
                store_item(VALID.encode())
                self.assertEqual(self.mode(*flags), ("shared sign-in: signed in\n", "", 0))
                self.assertEqual(items(), 1)
                self.assertEqual(logouts(), [])
                self.assertIsNone(marker())

    def test_state_works_with_the_switch_off(self):
        store_item(VALID.encode())
        self.assertEqual(self.mode("--vandik-signin-state", env={"VANDIK_SHARED_SIGNIN": "0"}),
                         ("shared sign-in: signed in\n", "", 0))

    # sign-out mode

    def test_signout_with_a_record_removes_it_and_logs_out_everywhere(self):
        store_item(VALID.encode())
        before = int(time.time() * 1000)
        self.assertEqual(self.mode("--vandik-signout"), ("shared sign-in: signed out (record removed)\n", "", 0))
        self.assertEqual(items(), 0)
        self.assertGreaterEqual(int(marker()), before)
        self.assertTrue(marker().endswith("\n"))
        self.assertFalse(os.path.exists(os.path.join(signin_dir(), "device.lock")))
        [logout] = logouts()
        self.assertEqual((logout["scheme"], logout["host"], logout["port"], logout["method"]),
                         ("https", "app.vandik.io", 443, "POST"))
        self.assertEqual(logout["body"], '{"everywhere":true,"refreshToken":"%s"}' % TOKEN)
        self.assertEqual([k for k, _ in logout["headers"]],
                         ["Host", "User-Agent", "Accept", "Content-Type", "Content-Length"])
        self.assertEqual(e2e.header(logout, "User-Agent"), "VandikDesktop-Signin/0.1.0")
        self.assertEqual(e2e.header(logout, "Content-Type"), "application/json")
        self.assert_no_token_in_files()
        self.assertFalse(os.path.exists(os.path.join(e2e.sandbox_dir(), "keylog")))

    def test_signout_without_a_record_still_writes_the_marker(self):
        self.assertEqual(self.mode("--vandik-signout"), ("shared sign-in: signed out (no record)\n", "", 0))
        self.assertIsNotNone(marker())
        self.assertEqual(logouts(), [])

    def test_signout_with_a_damaged_item_deletes_it_without_a_request(self):
        store_item(b'{"v":1,"user_id":"u-7","refresh_token":"short"}')
        self.assertEqual(self.mode("--vandik-signout"), ("shared sign-in: signed out (no record)\n", "", 0))
        self.assertEqual(items(), 0)
        self.assertEqual(logouts(), [])

    def test_signout_refused_by_the_platform_still_removes_the_record(self):
        e2e.set_routes([{"method": "POST", "path": "/api/auth/logout", "status": 401, "body": "{}"}])
        store_item(VALID.encode())
        self.assertEqual(self.mode("--vandik-signout"), ("shared sign-in: signed out (record removed)\n", "", 0))
        self.assertEqual(items(), 0)
        self.assertEqual(len(logouts()), 1)

    def test_signout_with_the_lock_held_is_busy(self):
        store_item(VALID.encode())
        fresh_lock()
        with open(os.path.join(signin_dir(), "signed-out-at"), "w") as f:
            f.write("42\n")
        start = time.monotonic()
        proc = e2e.Proc([e2e.binary(), "--vandik-signout"], name="signout")
        # While it waits for the lock (it holds the sign-in directory open meanwhile): nothing of the
        # windowed shell, and no HTTP library either, is loaded.
        e2e.wait_for(lambda: e2e.holds_open(proc.popen.pid, signin_dir()), 10, what="the wait for the lock")
        with open("/proc/%d/maps" % proc.popen.pid) as f:
            maps = f.read()
        self.assertEqual(proc.wait(15), 2)
        took = time.monotonic() - start
        # It gives up after the 3 s lock wait, not before.
        self.assertGreaterEqual(took, 3.0)
        self.assertLess(took, 6.0)
        self.assertIn("vandik-teralune", maps, "still running while it waited")
        for library in ("libgtk-3", "libwebkit2gtk", "libjavascriptcore", "libcurl"):
            self.assertNotIn(library, maps)
        self.assertEqual((proc.stdout(), proc.stderr()), ("", "shared sign-in: sign-out failed (busy)\n"))
        self.assertEqual(items(), 1)
        self.assertEqual(marker(), "42\n")
        self.assertEqual(logouts(), [])

    def test_signout_removes_a_stale_lock_and_goes_on(self):
        store_item(VALID.encode())
        fresh_lock(age_seconds=25)
        self.assertEqual(self.mode("--vandik-signout"), ("shared sign-in: signed out (record removed)\n", "", 0))
        self.assertLess(self.took, 2.5)
        self.assertFalse(os.path.exists(os.path.join(signin_dir(), "device.lock")))

    def test_signout_works_with_the_switch_off(self):
        store_item(VALID.encode())
        for value in ("0", " 0\n"):
            with self.subTest(value=value):
                store_item(VALID.encode())
                self.assertEqual(self.mode("--vandik-signout", env={"VANDIK_SHARED_SIGNIN": value}),
                                 ("shared sign-in: signed out (record removed)\n", "", 0))

    def test_signout_uses_the_named_directory(self):
        named = os.path.join(e2e.sandbox_dir(), "named-signin-dir")
        self.assertEqual(self.mode("--vandik-signout", env={"VANDIK_SIGNIN_DIR": named}),
                         ("shared sign-in: signed out (no record)\n", "", 0))
        self.assertIsNotNone(marker(named))
        self.assertIsNone(marker())

    def test_signout_in_a_directory_others_may_write_to_is_busy_and_changes_no_mode(self):
        # As /tmp is: named by VANDIK_SIGNIN_DIR, it is refused, not narrowed to 0700.
        shared = os.path.join(e2e.sandbox_dir(), "shared-tmp")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        store_item(VALID.encode())
        self.assertEqual(self.mode("--vandik-signout", env={"VANDIK_SIGNIN_DIR": shared}),
                         ("", "shared sign-in: sign-out failed (busy)\n", 2))
        self.assertEqual(os.stat(shared).st_mode & 0o7777, 0o1777)
        self.assertEqual(os.listdir(shared), [])
        self.assertEqual(items(), 1)
        self.assertEqual(logouts(), [])

    def test_signout_marker_ahead_of_the_clock_grows_by_one(self):
        os.makedirs(signin_dir(), exist_ok=True)
        ahead = int(time.time() * 1000) + 3600 * 1000
        with open(os.path.join(signin_dir(), "signed-out-at"), "w") as f:
            f.write("%d\n" % ahead)
        self.assertEqual(self.mode("--vandik-signout"), ("shared sign-in: signed out (no record)\n", "", 0))
        self.assertEqual(marker(), "%d\n" % (ahead + 1))

    def test_signout_removes_an_older_item_without_target_as_well(self):
        # The lookup finds the item with our target first; the older one without it would be found next.
        other = TOKEN.replace("abcdef", "older0")
        for tokens in ((TOKEN, other), (TOKEN, TOKEN)):
            with self.subTest(tokens=tokens):
                e2e.clear_requests()
                store_item(VALID.replace(TOKEN, tokens[1]).encode(), ["service", SERVICE, "username", "shared"])
                store_item(VALID.encode())
                self.assertEqual(items(), 2)
                self.assertEqual(self.mode("--vandik-signout"),
                                 ("shared sign-in: signed out (record removed)\n", "", 0))
                self.assertEqual(items(), 0)
                self.assertEqual(self.mode("--vandik-signin-state"), ("shared sign-in: signed out\n", "", 0))
                # Each distinct refresh token is revoked once.
                revoked = [json.loads(r["body"])["refreshToken"] for r in logouts()]
                self.assertEqual(sorted(revoked), sorted(set(tokens)))

    def test_signout_with_a_huge_marker_is_quick_and_replaces_it(self):
        # 4 GiB, sparse: no valid marker is that long, and it is never read whole while the lock is held.
        os.makedirs(signin_dir(), exist_ok=True)
        path = os.path.join(signin_dir(), "signed-out-at")
        for limit in (None, 3 << 30):
            with self.subTest(address_space_limit=limit):
                with open(path, "w") as f:
                    f.write("17\n")
                os.truncate(path, 4 << 30)
                before = int(time.time() * 1000)

                def limited():
                    if limit:
                        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
                start = time.monotonic()
                r = subprocess.run([e2e.binary(), "--vandik-signout"], capture_output=True, timeout=30,
                                   stdin=subprocess.DEVNULL, preexec_fn=limited)
                took = time.monotonic() - start
                self.assertEqual((r.stdout, r.stderr, r.returncode), (b"shared sign-in: signed out (no record)\n", b"", 0))
                self.assertLess(took, 2.0)
                self.assertLess(os.path.getsize(path), 32)
                self.assertGreaterEqual(int(marker()), before)

    def test_lost_output_is_not_success(self):
        store_item(VALID.encode())
        pipe_read, pipe_write = os.pipe()
        os.close(pipe_read)
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        self.addCleanup(os.close, pipe_write)
        outputs = {
            "closed": dict(stdout=subprocess.DEVNULL, preexec_fn=lambda: os.close(1)),
            "full": dict(stdout=full),
            "broken pipe": dict(stdout=pipe_write),
            "broken pipe, SIGPIPE ignored": dict(
                stdout=pipe_write, preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)),
        }
        for name, output in outputs.items():
            for flag in ("--vandik-signin-state", "--vandik-signout"):
                with self.subTest(output=name, flag=flag):
                    store_item(VALID.encode())
                    r = subprocess.run([e2e.binary(), flag], stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                       timeout=30, **output)
                    self.assertEqual((r.returncode, r.stderr), (1, b""))
        # The sign-out itself was done, and no line went into the sign-in files in place of the stream.
        self.assertEqual(items(), 0)
        self.assertRegex(marker(), r"^[0-9]+\n$")
        self.assertFalse(os.path.exists(os.path.join(signin_dir(), "device.lock")))

    def test_a_failure_line_that_cannot_be_written_keeps_status_2(self):
        fresh_lock()
        r = subprocess.run([e2e.binary(), "--vandik-signout"], capture_output=False, stdout=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, timeout=30, preexec_fn=lambda: os.close(2))
        self.assertEqual((r.returncode, r.stdout), (2, b""))

    def test_a_crash_during_signout_leaves_no_core_dump(self):
        store_item(VALID.encode())
        # The logout request is answered never, so the mode waits with the token in its memory.
        e2e.set_routes([{"method": "POST", "path": "/api/auth/logout", "mode": "no-answer"}])
        work = tempfile.mkdtemp(dir=e2e.sandbox_dir())

        def cores():
            return [n for n in os.listdir(work) if n.startswith("core")]

        def crash(args, ready):
            proc = subprocess.Popen(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL,
                                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (-1, -1)))
            ready(proc)
            proc.send_signal(signal.SIGSEGV)
            self.assertEqual(proc.wait(10), -signal.SIGSEGV)

        # The check can fail: an ordinary program that crashes here leaves its core.
        crash(["sleep", "30"], lambda proc: e2e.wait_for(lambda: e2e.runs_program(proc.pid, "sleep"), 10,
                                                         what="the control's start"))
        with open("/proc/sys/kernel/core_pattern") as f:
            pattern = f.read().strip()
        self.assertEqual(len(cores()), 1, "no core from the control with core_pattern %s" % pattern)
        for name in cores():
            os.unlink(os.path.join(work, name))

        crash([e2e.binary(), "--vandik-signout"], lambda proc: e2e.wait_for(logouts, 10, what="the logout request"))
        self.assertEqual(cores(), [])

    def test_the_flag_counts_as_argument_zero_too(self):
        store_item(VALID.encode())
        r = subprocess.run(["--vandik-signin-state"], executable=e2e.binary(), capture_output=True, timeout=30,
                           stdin=subprocess.DEVNULL)
        self.assertEqual((r.stdout, r.stderr, r.returncode), (b"shared sign-in: signed in\n", b"", 0))


if __name__ == "__main__":
    e2e.main()
