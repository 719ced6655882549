#!/usr/bin/env bash
# Runs every test of a build directory; a test that fails gets one more run before it counts as
# failed (the real-window tests can miss a wait on a loaded machine), and every test that passed
# only on that second run is named in the summary, so that a flaky test is seen, not hidden.
set -uo pipefail
build=${1:?usage: run-tests.sh BUILD_DIR}
jobs=${JOBS:-$(nproc)}
cd "$build" || exit 1
failed_log=Testing/Temporary/LastTestsFailed.log

# A list left by an earlier run must not stand in for this one's.
rm -f "$failed_log"
ctest --output-on-failure -j "$jobs" --timeout 600 && exit 0
[ -s "$failed_log" ] || exit 1
first=$(sed 's/^[0-9]*://' "$failed_log" | sort)
echo "tests: $(echo "$first" | wc -l) failed; running them once more"
ctest --output-on-failure -j "$jobs" --timeout 600 --rerun-failed
status=$?
still=""
[ $status -ne 0 ] && [ -s "$failed_log" ] && still=$(sed 's/^[0-9]*://' "$failed_log" | sort)
flaky=$(comm -23 <(echo "$first") <(echo "$still"))
if [ -n "$flaky" ]; then
  echo "tests: passed only on their second run (flaky):"
  echo "$flaky" | sed 's/^/  /'
fi
exit $status
