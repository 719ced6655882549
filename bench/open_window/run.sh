#!/usr/bin/env bash
# bench/open_window/run.sh <build dir>: the second-window benchmark inside the test sandbox (needs root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
cmake --build "$build" --target bench_bare_second_window vandik-teralune >/dev/null
exec "$here/../../tests/harness/sandbox" --wm --no-keyring -- python3 "$here/open_window_bench.py" "$build"
