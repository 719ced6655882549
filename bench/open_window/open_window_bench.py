#!/usr/bin/env python3
"""Second-window benchmark, run inside tests/harness/sandbox --wm: the time from a vandik_open_window
call (taken by the calling page just before it calls) to the load event of the new window's page,
beside the time from a bare WebKitGTK program's start of building a second window to the same
page's load event. Both programs open ROUNDS windows one after another, each closed once loaded;
the page reports its load time (epoch ms) to the platform double."""
import os
import statistics
import subprocess
import sys
import tempfile

HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "harness")
sys.path.insert(0, HARNESS)
import driven  # noqa: E402
import e2e  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "15"))
SECOND = "https://app.vandik.io/bench/second.html?who=%s"

SECOND_PAGE = """<!doctype html><meta charset=utf-8><title>second</title><p>second window
<script>
addEventListener('load', function () {
  var q = new URLSearchParams(location.search);
  var at = performance.timeOrigin + performance.now();
  fetch('/__report', {method: 'POST', body: JSON.stringify({kind: 'second-loaded', who: q.get('who'),
                                                             run: Number(q.get('run')), at: at})})
    .then(function () {
      if (window.__VANDIK_SHELL__) window.__VANDIK_SHELL__.invoke('vandik_window_ctl', {op: 'close'});
    });
});
</script>"""

# Runs in the main window's page: the time of the call, then the call.
OPEN_SCRIPT = """(function () {
  var at = performance.timeOrigin + performance.now();
  return window.__VANDIK_SHELL__.invoke('vandik_open_window',
      {url: %(url)s, label: 'vandik-battle-bench', title: 'second'}).then(function () { return at; });
})()"""


def env_for_run():
    home = tempfile.mkdtemp(dir=os.environ["SANDBOX_DIR"])
    env = {"HOME": home, "XDG_CACHE_HOME": home + "/cache", "XDG_DATA_HOME": home + "/data",
           "XDG_CONFIG_HOME": home + "/config", "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
           "WEBKIT_DISABLE_COMPOSITING_MODE": "1", "VANDIK_SHARED_SIGNIN": "0"}
    return env


def loaded_at(who, run):
    return e2e.wait_for_report(lambda b: b.get("kind") == "second-loaded" and b.get("who") == who
                               and b.get("run") == run, 30, what="%s run %d" % (who, run))["at"]


def shell_times(build):
    times = []
    shell = e2e.Proc([os.path.join(build, "src/main/vandik-teralune"), driven.driven_address("opener")],
                     env=env_for_run(), name="bench-shell")
    try:
        opener = driven.Driver("opener")
        opener.loaded()
        for run in range(1, ROUNDS + 2):
            url = (SECOND % "shell") + "&run=%d" % run
            answer = opener.run_script(OPEN_SCRIPT % {"url": '"%s"' % url})
            if not answer["ok"]:
                sys.exit("bench: vandik_open_window failed: %s" % answer)
            end = loaded_at("shell", run)
            if run > 1:  # the first is a warm-up
                times.append(end - answer["value"])
            # The page closes its window once it has reported; the label is free again after that.
            e2e.wait_for(lambda: "second" not in driven.client_windows(shell.popen.pid), 10,
                         what="the second window to close")
    finally:
        shell.stop()
    return times


def bare_times(build):
    times = []
    proc = subprocess.Popen([os.path.join(build, "bench/open_window/bench_bare_second_window"),
                             "https://app.vandik.io/bench/first.html", SECOND % "bare", str(ROUNDS + 1)],
                            env=dict(os.environ, **env_for_run()), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, text=True)
    try:
        for line in proc.stdout:
            _, run, start = line.split()
            run = int(run)
            end = loaded_at("bare", run)
            if run > 1:
                times.append(end - float(start))
        proc.wait(30)
    finally:
        if proc.poll() is None:
            proc.kill()
    return times


def main():
    build = os.path.abspath(sys.argv[1])
    e2e.BUILD_DIR = build
    driven.serve_driven_page()
    e2e.write_page("/bench/second.html", SECOND_PAGE)
    e2e.write_page("/bench/first.html", "<!doctype html><meta charset=utf-8><p>first window")
    results = {"bare second WebKitGTK window": bare_times(build), "vandik_open_window": shell_times(build)}
    print("call to the new window's page loaded, %d windows each (after one warm-up)" % ROUNDS)
    medians = {}
    for name, times in results.items():
        medians[name] = statistics.median(times)
        print("  %-30s median %6.1f ms (min %6.1f, max %6.1f)" % (name, medians[name], min(times), max(times)))
    ratio = medians["vandik_open_window"] / medians["bare second WebKitGTK window"]
    print("  ratio shell/bare: %.3f (goal <= 1.10)" % ratio)


if __name__ == "__main__":
    main()
