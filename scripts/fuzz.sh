#!/usr/bin/env bash
# Builds every fuzz_* target with clang (libFuzzer + ASan + UBSan) and runs each for FUZZ_SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVANDIK_BUILD_FUZZERS=ON -DVANDIK_BUILD_TESTS=OFF >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p' | sort -u)
if [ -z "$targets" ]; then
  echo "fuzz: no fuzz targets"
  exit 0
fi
cmake --build "$build" --target $targets -j "$(nproc)"

status=0
for t in $targets; do
  exe=$(find "$build" -type f -name "$t" -perm -u+x | head -n 1)
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  log="$build/$t.log"
  if "$exe" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $t ran ${runs:-?} inputs in ${seconds}s without a finding"
  else
    echo "fuzz: $t FAILED; see $log" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
