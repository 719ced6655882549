#!/usr/bin/env bash
# Runs every benchmark: bench/<name>/run.sh BUILD if it exists, else the executable bench_<name>.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
status=0
for dir in bench/*/; do
  name=$(basename "$dir")
  echo "== $name"
  if [ -x "$dir/run.sh" ]; then
    "$dir/run.sh" "$build" || status=1
  elif [ -x "$build/bench/$name/bench_$name" ]; then
    "$build/bench/$name/bench_$name" || status=1
  fi
done
exit $status
