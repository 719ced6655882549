#!/usr/bin/env bash
# bench/update/run.sh <build dir>: the update benchmark inside the test sandbox (needs root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
cmake --build "$build" --target bench_bare_upload vandik-teralune >/dev/null
exec "$here/../../tests/harness/sandbox" --display --no-keyring -- python3 "$here/update_bench.py" "$build"
