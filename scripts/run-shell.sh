#!/usr/bin/env bash
# Starts the shell from a build directory: scripts/run-shell.sh <build dir> [address].
# With a display it simply runs. Without one (no DISPLAY) it runs the shell under Xvfb on a
# private session bus, takes a screenshot once the page has loaded or failed, and ends.
set -euo pipefail

build="${1:-build}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "$build" && pwd)/src/main/vandik-teralune"
[ -x "$bin" ] || { echo "run-shell: no program at $bin (build first)" >&2; exit 1; }

if [ -n "${DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi

artifacts="$root/artifacts"
mkdir -p "$artifacts"
shot="$artifacts/shell.png"
log="$artifacts/shell.log"
rm -f "$shot"

inner=$(cat <<'INNER'
set -u
bin="$1"; shot="$2"; log="$3"; shift 3
# A window manager, so that the window is framed and maximized as on a desktop.
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
fi
"$bin" "$@" 2>"$log" &
pid=$!
# The window layer writes one line when the main window's page has loaded or failed.
outcome="timed out"
for _ in $(seq 1 600); do
  if grep -q 'page loaded' "$log"; then outcome="loaded"; break; fi
  if grep -q 'page load failed' "$log"; then outcome="failed to load"; break; fi
  kill -0 "$pid" 2>/dev/null || { outcome="ended early"; break; }
  sleep 0.1
done
sleep 1  # let the page paint
import -window root "$shot" || echo "run-shell: screenshot failed" >&2
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "run-shell: the page $outcome"
INNER
)

timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  bash -c "$inner" run-shell "$bin" "$shot" "$log" "$@"
cat "$log" >&2
if [ -f "$shot" ]; then
  echo "run-shell: screenshot in $shot"
else
  echo "run-shell: no screenshot was taken" >&2
  exit 1
fi
