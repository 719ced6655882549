#!/usr/bin/env python3
# sandbox: --display --no-keyring
"""Self-update through the real program: a platform page downloads an installer in base64 chunks,
hears the progress, and has it started; the files stay in a directory that only our user controls,
and nothing is written or run anywhere else."""
import base64
import json
import os
import shutil
import stat
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e  # noqa: E402

PAGES = "/app/teralune/update/"
NOBODY = 65534

# A page that runs STEPS one after another and reports each outcome at once, with the progress
# events heard so far. ["call", name, command, args] invokes; ["wait", flag] holds until the test
# routes POST /update/flag/<flag>.
STEP_PAGE = """<!doctype html><html><head><meta charset=utf-8><script>
%(report)s
const STEPS = %(steps)s;
const events = [];
(async () => {
  try {
    await window.__VANDIK_SHELL__.listen('vandik://update-progress', e => events.push(e.payload));
  } catch (e) {
    events.push({listen: String(e)});
  }
  for (const step of STEPS) {
    if (step[0] === 'wait') {
      while ((await fetch('/update/flag/' + step[1], {method: 'POST', cache: 'no-store'})).status !== 200) {
        await new Promise(r => setTimeout(r, 50));
      }
      continue;
    }
    const [, name, command, args] = step;
    let out;
    try {
      out = {ok: true, value: await window.__VANDIK_SHELL__.invoke(command, args)};
    } catch (e) {
      out = {ok: false, error: typeof e === 'string' ? e : 'thrown: ' + String(e)};
    }
    // Events are delivered after the answer: give them a moment.
    await new Promise(r => setTimeout(r, 20));
    await report(Object.assign({page: %(page)s, step: name, events: events.slice(),
                                raw: events.length ? JSON.stringify(events[events.length - 1]) : null}, out));
  }
})();
</script></head><body>update</body></html>"""

# The test installer: says where it runs, then lives on well past the shell.
INSTALLER = """#!/bin/sh
printf '%s\\n' "$$" "$#" "$*" > "$MARKER.tmp" && mv "$MARKER.tmp" "$MARKER"
sleep 4
touch "$MARKER.done"
"""

# Stands in for the desktop's opener: records its arguments.
XDG_OPEN = """#!/bin/sh
printf '%s\\n' "$#" "$@" > "$OPENED.tmp" && mv "$OPENED.tmp" "$OPENED"
"""


def b64(data):
    return base64.b64encode(data).decode("ascii")


def call(name, command, args=None):
    return ["call", name, command, {} if args is None else args]


class Run:
    """One shell on one step page, with its own TMPDIR, bin directory and markers."""

    def __init__(self, test, name, steps, tmpdir=None, host="app.vandik.io", start=None):
        self.name = name
        self.work = os.path.join(e2e.sandbox_dir(), name)
        os.makedirs(self.work)
        self.tmp = tmpdir if tmpdir is not None else os.path.join(self.work, "tmp")
        if tmpdir is None:
            os.makedirs(self.tmp)
        self.update_dir = os.path.join(self.tmp, "vandik-update")
        self.bin = os.path.join(self.work, "bin")
        os.makedirs(self.bin)
        self.marker = os.path.join(self.work, "installer-ran")
        self.opened = os.path.join(self.work, "opened")
        write_executable(os.path.join(self.bin, "xdg-open"), XDG_OPEN)
        e2e.write_page(PAGES + name + ".html", STEP_PAGE % {
            "report": e2e.REPORT_JS, "steps": json.dumps(steps), "page": json.dumps(name)})
        address = start or "https://%s%s%s.html" % (host, PAGES, name)
        self.shell = e2e.start_shell([address], name=name, env={
            "VANDIK_SHARED_SIGNIN": "0", "TMPDIR": self.tmp, "MARKER": self.marker, "OPENED": self.opened,
            "PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
        test.addCleanup(self.shell.stop)

    def outcome(self, step, timeout=40):
        def find():
            for body in e2e.reports():
                if body.get("page") == self.name and body.get("step") == step:
                    return body
            if self.shell.popen.poll() is not None:
                raise AssertionError("the shell ended early (%s): %s" % (self.shell.popen.returncode,
                                                                         self.shell.stderr()))
            return None
        return e2e.wait_for(find, timeout, what="step %s of page %s" % (step, self.name))

    def go(self, flag):
        routes = getattr(self, "_routes", [])
        routes.append({"method": "POST", "path": "/update/flag/" + flag, "status": 200, "body": "go"})
        self._routes = routes
        e2e.set_routes(routes)


def write_executable(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, 0o755)


def stat_fields(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return {"state": fields[0], "ppid": int(fields[1]), "pgrp": int(fields[2]), "session": int(fields[3])}


def zombies_of(pid):
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = stat_fields(int(entry))
            except (FileNotFoundError, ProcessLookupError):
                continue
            if fields["state"] == "Z" and fields["ppid"] == pid:
                out.append(int(entry))
    return out


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def read_if_there(path):
    return os.path.exists(path) and read(path)


def listing(path):
    return sorted(os.listdir(path)) if os.path.isdir(path) else None


class Checks(unittest.TestCase):
    def assert_ok(self, outcome, value):
        self.assertTrue(outcome["ok"], outcome)
        self.assertEqual(outcome["value"], value)

    def assert_error(self, outcome, text):
        self.assertFalse(outcome["ok"], outcome)
        self.assertEqual(outcome["error"], text)


class AppImageInstall(Checks):
    # 3 chunks of a script, the total known; the install starts it, and the shell then exits.
    def test_stream_progress_install_and_exit(self):
        script = INSTALLER.encode()
        parts = [script[:10], script[10:40], script[40:]]
        chunks = [call("chunk%d" % i, "vandik_update_chunk", {"data": b64(p)}) for i, p in enumerate(parts)]
        run = Run(self, "appimage", [call("begin", "vandik_update_begin",
                                          {"filename": "C:\\dl\\..\\Teralune-2.0.AppImage", "total": len(script)})]
                  + chunks + [call("install", "vandik_update_install")])
        path = os.path.join(run.update_dir, "Teralune-2.0.AppImage")
        self.assert_ok(run.outcome("begin"), path)
        self.assertEqual(stat.S_IMODE(os.stat(run.update_dir).st_mode), 0o700)
        received = 0
        for i, part in enumerate(parts):
            received += len(part)
            outcome = run.outcome("chunk%d" % i)
            self.assert_ok(outcome, received)
            self.assertEqual(outcome["events"][-1], {"received": received, "total": len(script),
                                                     "percent": round(received * 100 / len(script))})
        self.assertEqual(outcome["raw"], '{"received":%d,"total":%d,"percent":100}' % (received, received))
        self.assertEqual(len(outcome["events"]), 3)

        install = run.outcome("install")
        answered = time.monotonic()
        self.assert_ok(install, path)
        pid, argc, argv = e2e.wait_for(lambda: read_if_there(run.marker) and read(run.marker).split("\n")[:3],
                                       10, what="the installer's marker")
        self.assertEqual((argc, argv), ("0", ""))
        pid = int(pid)
        shell_pid = run.shell.popen.pid
        self.assertEqual(zombies_of(shell_pid), [])

        status = run.shell.popen.wait(10)
        exited = time.monotonic() - answered
        self.assertEqual(status, 0, run.shell.stderr())
        self.assertGreaterEqual(exited, 0.6)
        self.assertLessEqual(exited, 2.0)

        # The installer outlived the shell, in a session and process group of its own, its
        # output discarded.
        fields = stat_fields(pid)
        self.assertNotEqual(fields["state"], "Z")
        self.assertNotEqual(fields["session"], os.getsid(0))
        self.assertNotEqual(fields["pgrp"], os.getpgid(0))
        self.assertEqual(os.readlink("/proc/%d/fd/1" % pid), "/dev/null")
        self.assertEqual(os.readlink("/proc/%d/fd/2" % pid), "/dev/null")
        e2e.wait_for(lambda: os.path.exists(run.marker + ".done"), 10, what="the installer to finish")
        mode = stat.S_IMODE(os.stat(path).st_mode)
        self.assertEqual(mode, 0o700)


class DebInstall(Checks):
    # The total unknown: percent -1 throughout; a .deb goes to xdg-open, first on PATH.
    def test_xdg_open_gets_the_path_only(self):
        run = Run(self, "deb", [call("begin", "vandik_update_begin", {"filename": "../../pkg_1.0.deb", "total": None}),
                                call("chunk0", "vandik_update_chunk", {"data": "QUJD"}),
                                call("chunk1", "vandik_update_chunk", {"data": "QU JD\n=ignored"}),
                                call("install", "vandik_update_install")])
        path = os.path.join(run.update_dir, "pkg_1.0.deb")
        self.assert_ok(run.outcome("begin"), path)
        self.assert_ok(run.outcome("chunk0"), 3)
        chunk = run.outcome("chunk1")
        self.assert_ok(chunk, 6)
        self.assertEqual([e["percent"] for e in chunk["events"]], [-1, -1])
        self.assert_ok(run.outcome("install"), path)
        opened = e2e.wait_for(lambda: read_if_there(run.opened), 10,
                              what="the fake xdg-open")
        self.assertEqual(opened, "1\n%s\n" % path)
        self.assertEqual(read(path, "rb"), b"ABCABC")
        self.assertEqual(run.shell.popen.wait(10), 0)


class Failures(Checks):
    def test_the_failure_table_keeps_the_shell_running(self):
        steps = [
            call("chunk_first", "vandik_update_chunk", {"data": "QUJD"}),
            call("install_first", "vandik_update_install"),
            call("bad_name", "vandik_update_begin", {"filename": "///"}),
            call("bad_kind", "vandik_update_begin", {"filename": "setup.tar.gz"}),
            call("negative_total", "vandik_update_begin", {"filename": "a.deb", "total": -1}),
            ["wait", "listed"],
            call("begin_empty", "vandik_update_begin", {"filename": "empty.AppImage"}),
            call("install_empty", "vandik_update_install"),
            call("begin_short", "vandik_update_begin", {"filename": "short.deb", "total": 10}),
            call("chunk_short", "vandik_update_chunk", {"data": "QUJD"}),
            call("bad_base64", "vandik_update_chunk", {"data": "QUJD QU-D"}),
            call("install_short", "vandik_update_install"),
            call("begin_changed", "vandik_update_begin", {"filename": "changed.deb"}),
            call("chunk_changed", "vandik_update_chunk", {"data": "QUJD"}),
            ["wait", "changed"],
            call("install_changed", "vandik_update_install"),
            call("begin_exe", "vandik_update_begin", {"filename": "Setup.exe"}),
            call("chunk_exe", "vandik_update_chunk", {"data": b64(b"MZ\x90\x00not for linux")}),
            call("install_exe", "vandik_update_install"),
            call("still_here", "vandik_app_ready"),
        ]
        run = Run(self, "failures", steps)
        self.assert_error(run.outcome("chunk_first"), "no download in progress")
        self.assert_error(run.outcome("install_first"), "no download in progress")
        self.assert_error(run.outcome("bad_name"), "bad installer name")
        self.assert_error(run.outcome("bad_kind"), "unsupported installer kind")
        self.assert_error(run.outcome("negative_total"),
                          "command vandik_update_begin: invalid argument total: "
                          "expected an integer from 0 to 18446744073709551615")
        self.assertIsNone(listing(run.update_dir), "refused names create nothing")
        run.go("listed")
        self.assert_error(run.outcome("install_empty"), "incomplete download")
        self.assert_ok(run.outcome("chunk_short"), 3)
        self.assert_error(run.outcome("bad_base64"), "bad base64")
        self.assertEqual(read(os.path.join(run.update_dir, "short.deb"), "rb"), b"ABC")
        self.assert_error(run.outcome("install_short"), "size mismatch")

        self.assert_ok(run.outcome("chunk_changed"), 3)
        with open(os.path.join(run.update_dir, "changed.deb"), "ab") as f:
            f.write(b"more")
        run.go("changed")
        self.assert_error(run.outcome("install_changed"), "incomplete download")

        exe = run.outcome("install_exe")
        self.assertFalse(exe["ok"], exe)
        self.assertTrue(exe["error"].startswith("Failed to start installer: "), exe)
        self.assertGreater(len(exe["error"]), len("Failed to start installer: "))
        self.assert_ok(run.outcome("still_here"), None)
        self.assertFalse(os.path.exists(run.opened), "nothing was handed to xdg-open")
        self.assertIsNone(run.shell.popen.poll())


class UnsafeDirectory(Checks):
    # Each case sets up the directory, then the page tries; nothing may be written or run there.
    def test_a_directory_others_could_change_is_refused(self):
        steps = [["wait", "foreign"], call("foreign", "vandik_update_begin", {"filename": "a.AppImage"}),
                 ["wait", "link"], call("link", "vandik_update_begin", {"filename": "a.AppImage"}),
                 ["wait", "open"], call("open", "vandik_update_begin", {"filename": "a.AppImage"}),
                 ["wait", "fine"], call("fine", "vandik_update_begin", {"filename": "a.AppImage"}),
                 call("chunk1", "vandik_update_chunk", {"data": b64(b"#!/bin/sh\n")}),
                 ["wait", "swapped"],
                 call("chunk2", "vandik_update_chunk", {"data": b64(b"touch \"$MARKER\"\n")}),
                 call("install", "vandik_update_install")]
        run = Run(self, "unsafe", steps)
        elsewhere = os.path.join(run.work, "elsewhere")
        os.makedirs(elsewhere)
        prefix = "update directory %s is not safe: " % run.update_dir

        os.mkdir(run.update_dir, 0o700)
        os.chown(run.update_dir, NOBODY, NOBODY)
        run.go("foreign")
        self.assert_error(run.outcome("foreign"), prefix + "it belongs to another user (uid %d)" % NOBODY)
        self.assertEqual(listing(run.update_dir), [])
        os.rmdir(run.update_dir)

        os.symlink(elsewhere, run.update_dir)
        run.go("link")
        self.assert_error(run.outcome("link"), prefix + "it is a symbolic link")
        self.assertEqual(listing(elsewhere), [])
        os.unlink(run.update_dir)

        os.mkdir(run.update_dir)
        os.chmod(run.update_dir, 0o777)
        run.go("open")
        self.assert_error(run.outcome("open"), prefix + "it is writable by its group or others (mode 0777)")
        self.assertEqual(listing(run.update_dir), [])
        os.chmod(run.update_dir, 0o700)

        run.go("fine")
        path = os.path.join(run.update_dir, "a.AppImage")
        self.assert_ok(run.outcome("fine"), path)
        self.assert_ok(run.outcome("chunk1"), 10)
        # Someone with access swaps the download for a link to a script of their own.
        victim = os.path.join(elsewhere, "theirs.sh")
        write_executable(victim, "#!/bin/sh\ntouch \"$MARKER\"\n")
        os.unlink(path)
        os.symlink(victim, path)
        run.go("swapped")
        self.assert_error(run.outcome("chunk2"), "Too many levels of symbolic links")
        self.assert_error(run.outcome("install"), "incomplete download")
        self.assertEqual(read(victim), "#!/bin/sh\ntouch \"$MARKER\"\n")
        self.assertEqual(stat.S_IMODE(os.stat(victim).st_mode), 0o755)
        e2e.quiet_window(0.5, "the swapped-in script being run")
        self.assertFalse(os.path.exists(run.marker), "nothing was run")
        self.assertIsNone(run.shell.popen.poll())

    def test_a_missing_temporary_directory_is_not_created(self):
        missing = os.path.join(e2e.sandbox_dir(), "no-such-tmp")
        run = Run(self, "missing", [call("begin", "vandik_update_begin", {"filename": "a.deb"})], tmpdir=missing)
        self.assert_error(run.outcome("begin"), "update directory %s/vandik-update is not safe: %s cannot be opened: "
                                                "No such file or directory" % (missing, missing))
        self.assertFalse(os.path.exists(missing))

    def test_a_temporary_directory_others_can_write_is_refused(self):
        shared = os.path.join(e2e.sandbox_dir(), "shared-tmp")
        os.makedirs(shared)
        os.chmod(shared, 0o777)  # writable by all, and not sticky: anyone could rename what is in it
        run = Run(self, "shared", [call("begin", "vandik_update_begin", {"filename": "a.deb"})], tmpdir=shared)
        self.assert_error(run.outcome("begin"), "update directory %s/vandik-update is not safe: %s is writable by "
                                                "others (mode 0777)" % (shared, shared))
        self.assertEqual(listing(shared), [])


class RefusedPage(Checks):
    # A page that the capability does not name cannot even begin.
    def test_a_foreign_page_cannot_begin(self):
        e2e.write_page(PAGES + "hop.html", "<!doctype html><script>location.href = %s;</script>" %
                       json.dumps("https://evil.test%sforeign.html" % PAGES))
        run = Run(self, "foreign", [call("begin", "vandik_update_begin", {"filename": "a.deb"})],
                  host="evil.test", start="https://app.vandik.io%shop.html" % PAGES)
        outcome = run.outcome("begin")
        self.assert_error(outcome, "command vandik_update_begin: not allowed")
        self.assertEqual(outcome["events"], [{"listen": "command plugin:event|listen: not allowed"}])
        self.assertIsNone(listing(run.update_dir))


if __name__ == "__main__":
    e2e.main()
