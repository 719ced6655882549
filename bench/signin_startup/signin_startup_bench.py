#!/usr/bin/env python3
"""Benchmark of the shared sign-in, run inside tests/harness/sandbox --display (real keyring, the double
answering at once).

1. Start-up: exec to the main window's "page loaded" line, with a stored record (refresh, mint, the
   hand-off page's redirect, then the panel page) beside no record (the panel page at once), alternating.
   Goal: the hand-off's median at most 1.15 times the other's.
2. Idle cost: CPU time (user + system, the shell and its web processes) over IDLE_SECONDS of a loaded,
   idle shell with the switch on (watcher thread every 1.5 s) beside one with it off, both at once.
   Goal: on minus off at most 1% of one core.
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "harness"))
import e2e  # noqa: E402
import signin  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "10"))
IDLE_SECONDS = float(os.environ.get("BENCH_IDLE_SECONDS", "60"))
TICKS = os.sysconf("SC_CLK_TCK")


def private_env():
    home = tempfile.mkdtemp(dir=os.environ["SANDBOX_DIR"])
    env = dict(os.environ)
    env.update({"HOME": home, "XDG_CACHE_HOME": home + "/cache", "XDG_CONFIG_HOME": home + "/config"})
    return home, env


def start_to_loaded(with_record):
    """Seconds from exec to the load line."""
    signin.clear_items()
    if with_record:
        signin.store_item()
    home, env = private_env()
    start = time.monotonic()
    proc = subprocess.Popen([e2e.binary()], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    seen, loaded = b"", None
    deadline = start + 60
    while loaded is None and time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stderr], [], [], 0.5)
        if not ready:
            continue
        chunk = os.read(proc.stderr.fileno(), 65536)
        if not chunk:
            break
        seen += chunk
        if b"page load failed" in seen:
            break
        if b"page loaded" in seen:
            loaded = time.monotonic() - start
    proc.terminate()
    proc.wait()
    proc.stderr.close()
    shutil.rmtree(home, ignore_errors=True)
    want = b"ticket hand-off" if with_record else b"own sign-in (no-record)"
    if loaded is None or want not in seen:
        sys.exit("bench: the shell did not start as expected: %s" % seen.decode(errors="replace"))
    return loaded


def tree_cpu(pid):
    """CPU seconds (user + system) of `pid` and every live process below it; and of `pid` alone."""
    children, stats = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        stats[int(entry)] = (int(fields[11]) + int(fields[12])) / TICKS
        children.setdefault(int(fields[1]), []).append(int(entry))
    total, todo = 0.0, [pid]
    while todo:
        p = todo.pop()
        total += stats.get(p, 0.0)
        todo.extend(children.get(p, []))
    return total, stats.get(pid, 0.0)


def idle_cost():
    signin.clear_items()
    shells = {}
    for name, switch in (("switch on", "1"), ("switch off", "0")):
        home, env = private_env()
        env["VANDIK_SHARED_SIGNIN"] = switch
        proc = subprocess.Popen([e2e.binary()], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        shells[name] = proc
    for proc in shells.values():
        seen = b""
        while b"page loaded" not in seen:
            chunk = os.read(proc.stderr.fileno(), 65536)
            if not chunk:
                sys.exit("bench: a shell ended before its page loaded: %s" % seen.decode(errors="replace"))
            seen += chunk
    time.sleep(3)  # let the pages settle
    before = {name: tree_cpu(proc.pid) for name, proc in shells.items()}
    time.sleep(IDLE_SECONDS)
    after = {name: tree_cpu(proc.pid) for name, proc in shells.items()}
    for proc in shells.values():
        proc.terminate()
        proc.wait()
    return {name: (after[name][0] - before[name][0], after[name][1] - before[name][1]) for name in shells}


def main():
    e2e.BUILD_DIR = os.path.abspath(sys.argv[1])
    signin.set_signin()
    start_to_loaded(True)
    start_to_loaded(False)  # warm-up: page cache of the libraries
    times = {True: [], False: []}
    for _ in range(ROUNDS):
        for with_record in (True, False):
            times[with_record].append(start_to_loaded(with_record))
    print("start-up to page loaded, %d runs each, alternating" % ROUNDS)
    for with_record, label in ((True, "stored record (hand-off)"), (False, "no record")):
        t = times[with_record]
        print("  %-26s median %6.1f ms (min %6.1f, max %6.1f)" % (
            label, statistics.median(t) * 1000, min(t) * 1000, max(t) * 1000))
    ratio = statistics.median(times[True]) / statistics.median(times[False])
    print("  ratio hand-off/none: %.3f (goal <= 1.15)" % ratio)

    cost = idle_cost()
    print("idle CPU time over %.0f s, both shells at once" % IDLE_SECONDS)
    for name, (tree, ui) in cost.items():
        print("  %-12s shell and web processes %6.3f s, shell process alone %6.3f s" % (name, tree, ui))
    extra = (cost["switch on"][0] - cost["switch off"][0]) / IDLE_SECONDS * 100
    extra_ui = (cost["switch on"][1] - cost["switch off"][1]) / IDLE_SECONDS * 100
    print("  switch on above off: %.2f%% of one core (shell process alone %.2f%%) (goal <= 1%%)" % (extra, extra_ui))


if __name__ == "__main__":
    main()
