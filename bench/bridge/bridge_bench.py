#!/usr/bin/env python3
"""Bridge benchmark, run inside tests/harness/sandbox --display: a page of the platform host in the
real program makes CALLS sequential calls of one cheap command through window.__VANDIK_SHELL__
(gate, dispatcher, answer), and as many bare requests on the same scheme that the bridge turns
away before the gate (a no-cors POST: no Origin, answered at once) — the floor of the transport.
Both run in the same page, in alternating blocks. It prints the median and 99th percentile of each,
timed with performance.now() on the https page, served cross-origin isolated (COOP/COEP) so that
its clock is not rounded to whole milliseconds. Then CHUNKS calls that each carry an update chunk's
worth (1 MiB as base64 text), and as many that are past the bridge's size limit (refused)."""
import json
import os
import statistics
import subprocess
import sys
import time

CALLS = int(os.environ.get("BENCH_CALLS", "1000"))
CHUNKS = int(os.environ.get("BENCH_CHUNKS", "32"))
BLOCK = 100
PAGE_PATH = "/app/teralune/bench/bridge.html"

PAGE = """<!doctype html><meta charset=utf-8><body><script>
const N = %(calls)d, BLOCK = %(block)d;
const URL_BASE = 'vandik-ipc://localhost/';
async function bridge(command) {
  const t = performance.now();
  let outcome;
  try { outcome = {ok: await window.__VANDIK_SHELL__.invoke(command, {})}; } catch (e) { outcome = {err: e}; }
  return [performance.now() - t, outcome];
}
async function floor() {
  const t = performance.now();
  // The opaque refusal is then also blocked by the page's embedder policy: after it has arrived.
  try { await fetch(URL_BASE + 'mivo_devtools', {method: 'POST', mode: 'no-cors', body: 'J{}'}); } catch (e) {}
  return performance.now() - t;
}
(async () => {
  const out = {floor: [], mivo_devtools: [], vandik_app_ready: [], outcomes: {}, isolated: self.crossOriginIsolated};
  for (let i = 0; i < 200; i++) { await floor(); await bridge('mivo_devtools'); }  // warm-up
  for (let done = 0; done < N; done += BLOCK) {
    for (let i = 0; i < BLOCK; i++) out.floor.push(await floor());
    for (const c of ['mivo_devtools', 'vandik_app_ready']) {
      for (let i = 0; i < BLOCK; i++) {
        const [ms, outcome] = await bridge(c);
        out[c].push(ms);
        out.outcomes[c] = outcome;
      }
    }
  }
  const bytes = new Uint8Array(1024 * 1024).map((_, i) => (i * 7) & 255);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  const chunk = btoa(binary), past = 'x'.repeat(5 * 1024 * 1024);
  out.chunk = [];
  out.past = [];
  for (let i = 0; i < %(chunks)d; i++) {
    for (const [key, value] of [['chunk', chunk], ['past', past]]) {
      const t = performance.now();
      try { await window.__VANDIK_SHELL__.invoke('vandik_app_ready', {value}); } catch (e) { out.outcomes[key] = e; }
      out[key].push(performance.now() - t);
    }
  }
  await fetch('/__report', {method: 'POST', body: JSON.stringify(out)});
})();
</script></body>
"""


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def main():
    build = sys.argv[1]
    # Cross-origin isolated, so that performance.now() is not rounded to whole milliseconds.
    routes = {"routes": [{"method": "GET", "path": PAGE_PATH, "status": 200,
                          "headers": {"Content-Type": "text/html; charset=utf-8",
                                      "Cross-Origin-Opener-Policy": "same-origin",
                                      "Cross-Origin-Embedder-Policy": "require-corp"},
                          "body": PAGE % {"calls": CALLS, "block": BLOCK, "chunks": CHUNKS}}]}
    with open(os.environ["DOUBLE_ROUTES"], "w", encoding="utf-8") as f:
        json.dump(routes, f)
    env = dict(os.environ, WEBKIT_DISABLE_DMABUF_RENDERER="1", WEBKIT_DISABLE_COMPOSITING_MODE="1")
    shell = subprocess.Popen([os.path.join(build, "src/main/vandik-teralune"), "https://app.vandik.io" + PAGE_PATH],
                             env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    result = None
    deadline = time.monotonic() + 180
    try:
        while result is None and time.monotonic() < deadline:
            time.sleep(0.2)
            if shell.poll() is not None:
                sys.exit("bench: the shell ended early: %s" % shell.stderr.read().decode(errors="replace"))
            with open(os.environ["DOUBLE_LOG"], encoding="utf-8") as log:
                for line in log:
                    request = json.loads(line)
                    if request["method"] == "POST" and request["path"] == "/__report":
                        result = json.loads(request["body"])
    finally:
        shell.terminate()
        shell.wait(10)
    if result is None:
        sys.exit("bench: no figures from the page")

    if not result.get("isolated"):
        sys.exit("bench: the page is not cross-origin isolated; its clock is too coarse")
    floor_median = statistics.median(result["floor"])
    print("bridge round trips, %d sequential calls each, from an https page (performance.now())" % CALLS)
    print("  %-34s median %7.1f us   p99 %7.1f us" % ("floor (no-cors POST, refused at once)", floor_median * 1000,
                                                     percentile(result["floor"], 99) * 1000))
    for command in ("mivo_devtools", "vandik_app_ready"):
        values = result[command]
        median = statistics.median(values)
        print("  %-34s median %7.1f us   p99 %7.1f us   median/floor %.2f   answer %s" % (
            command, median * 1000, percentile(values, 99) * 1000, median / floor_median,
            json.dumps(result["outcomes"][command])))
    chunk = statistics.median(result["chunk"])
    print("calls of 1 MiB as base64 text (%d): median %.1f ms, %.0f MiB/s" % (CHUNKS, chunk, 1000 / chunk))
    print("calls of 5 MiB, past the limit (%d): median %.1f ms, answer %s" % (
        CHUNKS, statistics.median(result["past"]), json.dumps(result["outcomes"].get("past"))))


if __name__ == "__main__":
    main()
