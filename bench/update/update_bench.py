#!/usr/bin/env python3
"""Update benchmark, run inside tests/harness/sandbox --display: a page of the platform host sends
CHUNKS chunks of 1 MiB (as base64 text) one after another, through vandik_update_chunk in the real
program, and to a bare custom-scheme handler in a bare WebKitGTK program that only decodes and
writes them (the floor). The two run in turns. For each it prints the median throughput and the
peak RSS of the UI process during the stream above its RSS just before it."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CHUNKS = int(os.environ.get("BENCH_CHUNKS", "64"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
CHUNK_BYTES = 1 << 20
PAGE_PATH = "/app/teralune/bench/update.html"

PAGE = """<!doctype html><meta charset=utf-8><body><script>
const N = %(chunks)d, SIZE = %(size)d;
const bare = location.search.includes('bare');
async function send(text) {
  if (!bare) return window.__VANDIK_SHELL__.invoke('vandik_update_chunk', {data: text});
  const r = await fetch('bare-ipc://localhost/chunk', {method: 'POST', body: text, cache: 'no-store'});
  if (!r.ok) throw await r.text();
  return JSON.parse(await r.text());
}
(async () => {
  const bytes = new Uint8Array(SIZE);
  for (let i = 0; i < SIZE; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
  let binary = '';
  for (let i = 0; i < SIZE; i += 8192) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  const text = btoa(binary);
  const out = {};
  try {
    if (!bare) out.begin = await window.__VANDIK_SHELL__.invoke('vandik_update_begin', {filename: 'bench.deb'});
    await fetch('/__report', {method: 'POST', body: JSON.stringify({ready: true})});
    while ((await fetch('/bench/flag/go', {method: 'POST', cache: 'no-store'})).status !== 200) {
      await new Promise(r => setTimeout(r, 20));
    }
    const t = performance.now();
    for (let i = 0; i < N; i++) out.last = await send(text);
    out.ms = performance.now() - t;
  } catch (e) {
    out.error = String(e);
  }
  await fetch('/__report', {method: 'POST', body: JSON.stringify(out)});
})();
</script></body>
"""


def reports():
    out = []
    with open(os.environ["DOUBLE_LOG"], encoding="utf-8") as log:
        for line in log:
            request = json.loads(line)
            if request["method"] == "POST" and request["path"] == "/__report":
                out.append(json.loads(request["body"]))
    return out


def set_go(on):
    routes = [{"method": "POST", "path": "/bench/flag/go", "status": 200, "body": "go"}] if on else []
    with open(os.environ["DOUBLE_ROUTES"] + ".tmp", "w", encoding="utf-8") as f:
        json.dump({"routes": routes}, f)
    os.replace(os.environ["DOUBLE_ROUTES"] + ".tmp", os.environ["DOUBLE_ROUTES"])


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


def wait_report(proc, predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            sys.exit("bench: the program ended early: %s" % proc.stderr.read().decode(errors="replace"))
        for body in reports():
            if predicate(body):
                return body
        time.sleep(0.02)
    sys.exit("bench: no report from the page")


def one_run(name, args):
    """MiB/s of the stream, and the UI process's peak RSS during it above its RSS before, in MiB."""
    open(os.environ["DOUBLE_LOG"], "w").close()
    set_go(False)
    home = tempfile.mkdtemp(dir=os.environ["SANDBOX_DIR"])
    tmp = os.path.join(home, "tmp")
    os.makedirs(tmp)
    env = dict(os.environ, HOME=home, TMPDIR=tmp, XDG_CACHE_HOME=home + "/cache", XDG_DATA_HOME=home + "/data",
               XDG_CONFIG_HOME=home + "/config", WEBKIT_DISABLE_DMABUF_RENDERER="1",
               WEBKIT_DISABLE_COMPOSITING_MODE="1", VANDIK_SHARED_SIGNIN="0")
    args = [a.replace("{tmp}", tmp) for a in args]
    proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        wait_report(proc, lambda b: b.get("ready"), 60)
        time.sleep(0.3)  # let the page's own start-up work settle
        before = status_kib(proc.pid, "VmRSS")
        with open("/proc/%d/clear_refs" % proc.pid, "w") as f:
            f.write("5")  # the peak from here on
        set_go(True)
        result = wait_report(proc, lambda b: "ms" in b or "error" in b, 300)
        peak = status_kib(proc.pid, "VmHWM")
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        proc.stderr.close()
    if "error" in result:
        sys.exit("bench: %s: %s" % (name, result["error"]))
    if result["last"] != CHUNKS * CHUNK_BYTES:
        sys.exit("bench: %s received %s bytes, not %d" % (name, result["last"], CHUNKS * CHUNK_BYTES))
    shutil.rmtree(home, ignore_errors=True)
    mib = CHUNKS * CHUNK_BYTES / (1 << 20)
    return mib / (result["ms"] / 1000.0), (peak - before) / 1024.0, before / 1024.0


def main():
    build = os.path.abspath(sys.argv[1])
    address = "https://app.vandik.io" + PAGE_PATH
    os.makedirs(os.path.join(os.environ["DOUBLE_PAGES"], "app/teralune/bench"), exist_ok=True)
    with open(os.path.join(os.environ["DOUBLE_PAGES"], PAGE_PATH.lstrip("/")), "w", encoding="utf-8") as f:
        f.write(PAGE % {"chunks": CHUNKS, "size": CHUNK_BYTES})
    programs = {
        "floor (bare scheme handler)": [os.path.join(build, "bench/update/bench_bare_upload"), address + "?bare",
                                        "{tmp}/bare.out"],
        "vandik_update_chunk": [os.path.join(build, "src/main/vandik-teralune"), address],
    }
    results = {name: [] for name in programs}
    for name, args in programs.items():  # warm-up
        one_run(name, args)
    for _ in range(ROUNDS):
        for name, args in programs.items():
            results[name].append(one_run(name, args))
    print("update stream: %d chunks of %d MiB as base64, sequential, %d runs each, alternating" % (
        CHUNKS, CHUNK_BYTES >> 20, ROUNDS))
    medians = {}
    for name, runs in results.items():
        rates = [r[0] for r in runs]
        growth = [r[1] for r in runs]
        medians[name] = statistics.median(rates)
        print("  %-28s median %6.1f MiB/s (min %6.1f, max %6.1f)   peak RSS above start: median %5.1f MiB "
              "(max %5.1f; RSS before %5.1f MiB)" % (name, medians[name], min(rates), max(rates),
                                                    statistics.median(growth), max(growth),
                                                    statistics.median(r[2] for r in runs)))
    floor = medians["floor (bare scheme handler)"]
    print("  throughput / floor: %.2f (goal >= 0.90)" % (medians["vandik_update_chunk"] / floor))


if __name__ == "__main__":
    main()
