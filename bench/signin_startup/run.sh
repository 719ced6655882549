#!/usr/bin/env bash
# bench/signin_startup/run.sh <build dir>: the shared sign-in's cost, inside the test sandbox (needs root):
# start-up with a stored record (ticket hand-off) beside start-up with none, and the idle CPU time of a
# shell with the sign-in switch on beside one with it off.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
cmake --build "$build" --target vandik-teralune >/dev/null
exec "$here/../../tests/harness/sandbox" --display -- python3 "$here/signin_startup_bench.py" "$build"
