#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a given time and prints the executions of each.
#
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
#
# A target starts from its seeds in fuzz/corpus/<target>/ and keeps what it finds in
# BUILD_DIR/work/<target>/ (the seeds in the repository are never changed); crashes, hangs
# (one input over 1 s), leaks and sanitizer reports land in BUILD_DIR/artifacts/<target>/ and
# make the script fail.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < "$build/targets.txt"
fi

failed=()
summary=()
for target in "${targets[@]}"; do
    # Absolute paths: a target may change its working directory to its scratch folder.
    work="$(realpath "$build")/work/$target"
    artifacts="$(realpath "$build")/artifacts/$target"
    log="$build/logs/$target.log"
    mkdir -p "$work" "$artifacts/" "$(dirname "$log")"
    echo "== $target: ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/$target" "$work" "$root/fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" > "$log" 2>&1
    status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    summary+=("$(printf '%-18s %12s executions  exit %d' "$target" "${execs:-?}" "$status")")
    if [ $status -ne 0 ]; then
        failed+=("$target")
        grep -E "ERROR|SUMMARY|check failed|runtime error|timeout|Test unit written" "$log" | head -20
    fi
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (logs in $build/logs, inputs in $build/artifacts)"
    exit 1
fi
