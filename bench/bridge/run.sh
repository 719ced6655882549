#!/usr/bin/env bash
# bench/bridge/run.sh <build dir>: the bridge benchmark inside the test sandbox (needs root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
cmake --build "$build" --target vandik-teralune >/dev/null
exec "$here/../../tests/harness/sandbox" --display --no-keyring -- python3 "$here/bridge_bench.py" "$build"
