#!/usr/bin/env bash
# bench/startup/run.sh <build dir>: the start-up benchmark inside the test sandbox (needs root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
cmake --build "$build" --target bench_bare_window vandik-teralune >/dev/null
exec "$here/../../tests/harness/sandbox" --display --no-keyring -- python3 "$here/startup_bench.py" "$build"
