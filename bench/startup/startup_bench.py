#!/usr/bin/env python3
"""Start-up benchmark, run inside tests/harness/sandbox --display: the shell and the bare WebKitGTK
window open the same local HTTPS page, in turns. For each it prints the median time from exec to
the page's load-finished line on stderr, and the median peak RSS of its UI process."""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "10"))
PAGE = "https://app.vandik.io/bench/index.html"


def write_page():
    path = os.path.join(os.environ["DOUBLE_PAGES"], "bench", "index.html")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("<!doctype html><meta charset=utf-8><title>bench</title><p>start-up benchmark page</p>")


def one_run(args):
    """Seconds from exec to the load line, and peak RSS in MiB of the process."""
    home = tempfile.mkdtemp(dir=os.environ["SANDBOX_DIR"])
    env = dict(os.environ)
    # Same rendering set-up for both: the shell would set these itself where unset.
    env.update({"HOME": home, "XDG_CACHE_HOME": home + "/cache", "XDG_DATA_HOME": home + "/data",
                "XDG_CONFIG_HOME": home + "/config", "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
                "WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
    start = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    seen = b""
    loaded = None
    deadline = start + 60
    while loaded is None and time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stderr], [], [], 0.5)
        if ready:
            chunk = os.read(proc.stderr.fileno(), 65536)
            if not chunk:
                break
            seen += chunk
            if b"page load failed" in seen:
                break
            if b"page loaded" in seen:
                loaded = time.monotonic() - start
    proc.terminate()
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    proc.stderr.close()
    shutil.rmtree(home, ignore_errors=True)
    if loaded is None:
        sys.exit("bench: %s did not load the page: %s" % (args[0], seen.decode(errors="replace")))
    return loaded, usage.ru_maxrss / 1024.0


def main():
    build = os.path.abspath(sys.argv[1])
    programs = {
        "bare WebKitGTK window": [os.path.join(build, "bench/startup/bench_bare_window"), PAGE],
        "vandik-teralune": [os.path.join(build, "src/main/vandik-teralune"), PAGE],
    }
    write_page()
    for args in programs.values():  # one warm-up each: page cache of the libraries
        one_run(args)
    results = {name: ([], []) for name in programs}
    for _ in range(ROUNDS):
        for name, args in programs.items():
            seconds, rss = one_run(args)
            results[name][0].append(seconds)
            results[name][1].append(rss)
    print("start-up to page loaded, %d runs each, alternating" % ROUNDS)
    medians = {}
    for name, (times, rss) in results.items():
        medians[name] = (statistics.median(times), statistics.median(rss), max(rss))
        print("  %-24s median %6.1f ms (min %6.1f, max %6.1f)   peak RSS median %6.1f MiB (max %6.1f)" % (
            name, medians[name][0] * 1000, min(times) * 1000, max(times) * 1000, medians[name][1], max(rss)))
    bare, shell = medians["bare WebKitGTK window"], medians["vandik-teralune"]
    time_ratio, rss_ratio = shell[0] / bare[0], shell[1] / bare[1]
    print("  ratio shell/bare: time %.3f, peak RSS %.3f (goal <= 1.10 each)" % (time_ratio, rss_ratio))


if __name__ == "__main__":
    main()
