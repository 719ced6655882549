"""Helpers for end-to-end tests that run inside tests/harness/sandbox.

A test file does `sys.path.insert(0, <repo>/tests/harness)`, `import e2e`, and ends with `e2e.main()`,
which takes the build directory from argv[1].
"""
import json
import os
import subprocess
import sys
import time
import unittest

BUILD_DIR = None

# Script for test pages: report(obj) posts what the page saw back to the double, where tests read it.
REPORT_JS = """
function report(obj) {
  return fetch('/__report', {method: 'POST', body: JSON.stringify(obj)});
}
"""


def sandbox_dir():
    return os.environ["SANDBOX_DIR"]


def binary(name="src/main/vandik-teralune"):
    return os.path.join(BUILD_DIR, name)


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def quiet_window(seconds, what):
    """Waits out a window in which `what` must NOT happen. Only for what nothing later can show: where
    something observable comes after it, wait for that instead."""
    time.sleep(seconds)


def holds_open(pid, path):
    """True when process `pid` has `path` (a file or a directory) open."""
    want = os.path.realpath(path)
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except (FileNotFoundError, ProcessLookupError):
        return False
    for fd in fds:
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == want:
                return True
        except (FileNotFoundError, ProcessLookupError):
            continue
    return False


def runs_program(pid, name):
    """True once process `pid` has executed the program `name` (its exec is done)."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip() == name
    except (FileNotFoundError, ProcessLookupError):
        return False


def zombies_of(pid):
    """The zombie children of process `pid`: children it never reaped."""
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (FileNotFoundError, ProcessLookupError):
                continue
            if fields[0] == "Z" and int(fields[1]) == pid:
                out.append(int(entry))
    return out


def read_requests():
    try:
        with open(os.environ["DOUBLE_LOG"], encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def clear_requests():
    open(os.environ["DOUBLE_LOG"], "w").close()


def wait_for_request(predicate, timeout=20.0, what="a request"):
    def find():
        for r in read_requests():
            if predicate(r):
                return r
        return None
    return wait_for(find, timeout, what=what)


def reports():
    out = []
    for r in read_requests():
        if r["method"] == "POST" and r["path"] == "/__report":
            try:
                out.append(json.loads(r["body"]))
            except ValueError:
                pass
    return out


def wait_for_report(predicate=lambda body: True, timeout=20.0, what="a page report"):
    def find():
        for body in reports():
            if predicate(body):
                return body
        return None
    return wait_for(find, timeout, what=what)


def header(request, name):
    for k, v in request["headers"]:
        if k.lower() == name.lower():
            return v
    return None


def set_routes(routes):
    tmp = os.environ["DOUBLE_ROUTES"] + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"routes": routes}, f)
    os.replace(tmp, os.environ["DOUBLE_ROUTES"])


def write_page(path, html):
    """Serve `html` at `path` (e.g. "/app/teralune/index.html") on every platform name."""
    local = os.path.join(os.environ["DOUBLE_PAGES"], path.lstrip("/"))
    os.makedirs(os.path.dirname(local), exist_ok=True)
    with open(local, "w", encoding="utf-8") as f:
        f.write(html)


class Proc:
    """A started program with its output in files, so a test can read them while it runs."""

    def __init__(self, args, env=None, name="proc"):
        base = os.path.join(sandbox_dir(), "%s.%d" % (name, time.monotonic_ns()))
        self.out_path, self.err_path = base + ".out", base + ".err"
        full_env = dict(os.environ)
        full_env.update(env or {})
        for k, v in list(full_env.items()):
            if v is None:
                del full_env[k]
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.popen = subprocess.Popen(args, env=full_env, stdout=out, stderr=err, stdin=subprocess.DEVNULL)

    def stdout(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait(self, timeout=30):
        return self.popen.wait(timeout)

    def stop(self):
        if self.popen.poll() is None:
            self.popen.terminate()
            try:
                self.popen.wait(5)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def run(args, env=None, timeout=60, stdin=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    for k, v in list(full_env.items()):
        if v is None:
            del full_env[k]
    return subprocess.run(args, env=full_env, capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL if stdin is None else None, input=stdin)


PANEL_PATH = "/app/teralune?standalone=1&sv=1.0.0.2"
PANEL = "https://app.vandik.io" + PANEL_PATH


def start_shell(args=(), env=None, name="shell"):
    """The real program, with its output in files."""
    return Proc([binary(), *args], env=env, name=name)


def wait_loaded(proc, timeout=30):
    """The window layer writes one stderr line when the main window's page has loaded or failed."""
    def seen():
        err = proc.stderr()
        if "page loaded" in err or "page load failed" in err:
            return err
        if proc.popen.poll() is not None:
            raise AssertionError("the shell ended early (%s): %s" % (proc.popen.returncode, err))
        return None
    return wait_for(seen, timeout, what="the main window's page")


def artifact_dir():
    path = os.path.join(BUILD_DIR, "artifacts")
    os.makedirs(path, exist_ok=True)
    return path


def main():
    global BUILD_DIR
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DIR [unittest args]" % sys.argv[0])
    BUILD_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
