#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs every libFuzzer target of a fuzzing build from its committed corpus
# and prints a summary table.
#
#   scripts/fuzz.sh BUILD_DIR SECONDS [JOBS] [TARGET...]
#
# SECONDS 0 means a short smoke run instead: a fixed seed and a fixed
# number of executions, so the run is repeatable. The working corpus of
# each target grows in BUILD_DIR/fuzz-corpus/<target> (the committed one in
# fuzz/corpus/<target> is only read); crashing inputs land in
# BUILD_DIR/fuzz-findings/<target>/. Exit status 1 when any target found
# something.
set -eu

build=$1
seconds=$2
jobs=${3:-1}
if [ $# -ge 3 ]; then shift 3; else shift $#; fi
root=$(cd "$(dirname "$0")/.." && pwd)
smoke_runs=${FUZZ_SMOKE_RUNS:-4000}

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cat "$build/fuzz/targets.txt")
fi

results="$build/fuzz-results"
mkdir -p "$results"

run_one() {
    t=$1
    bin="$build/fuzz/fuzz_$t"
    work="$build/fuzz-corpus/$t"
    findings="$build/fuzz-findings/$t"
    log="$results/$t.log"
    mkdir -p "$work" "$findings"
    seeds="$root/fuzz/corpus/$t"
    [ -d "$seeds" ] || seeds=""
    if [ "$seconds" -eq 0 ]; then
        limits="-seed=1 -runs=$smoke_runs -max_total_time=60"
    else
        limits="-max_total_time=$seconds"
    fi
    before=$(find "$findings" -type f | wc -l)
    rc=0
    # shellcheck disable=SC2086
    "$bin" $limits -print_final_stats=1 -error_exitcode=1 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$findings/" "$work" $seeds >"$log" 2>&1 || rc=$?
    if [ "$rc" -eq 77 ]; then
        echo "$t skipped - - - -" >"$results/$t.row"
        return 0
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    cov0=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -n 1)
    cov1=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    found=$(( $(find "$findings" -type f | wc -l) - before ))
    if [ "$rc" -ne 0 ] && [ "$found" -eq 0 ]; then found=1; fi
    newcov=$(( ${cov1:-0} - ${cov0:-0} ))
    echo "$t ran ${execs:-?} ${speed:-?} $newcov $found" >"$results/$t.row"
}

if [ -n "${VELA_FUZZ_CHILD:-}" ]; then
    for t in $targets; do run_one "$t"; done
    exit 0
fi

for t in $targets; do rm -f "$results/$t.row"; done
# One target per job; each job re-enters this script.
for t in $targets; do echo "$t"; done |
    VELA_FUZZ_CHILD=1 xargs -P "$jobs" -I{} "$0" "$build" "$seconds" 1 {}

status=0
passed=0
failed=0
skipped=0
printf '%-28s %12s %10s %13s %9s\n' target executions exec/s "new coverage" findings
for t in $targets; do
    row="$results/$t.row"
    if [ ! -f "$row" ]; then
        printf '%-28s %12s\n' "$t" "(no result)"
        status=1
        failed=$((failed + 1))
        continue
    fi
    # shellcheck disable=SC2034
    read -r name state execs speed newcov found <"$row"
    if [ "$state" = skipped ]; then
        printf '%-28s %12s\n' "$t" "skipped (no coder)"
        skipped=$((skipped + 1))
        continue
    fi
    printf '%-28s %12s %10s %13s %9s\n' "$t" "$execs" "$speed" "$newcov" "$found"
    if [ "$found" != 0 ]; then
        status=1
        failed=$((failed + 1))
        echo "    findings in $build/fuzz-findings/$t/, log $results/$t.log"
    else
        passed=$((passed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed, $skipped skipped"
exit $status
