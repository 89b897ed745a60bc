#!/bin/sh
# Runs every fuzz target of a fuzz build for SECONDS each, all at once, each from its committed
# seeds. A bounded run (check) starts from the seeds alone in a scratch corpus; a long run (long)
# keeps its corpus under the build folder, so that the next long run goes on from it. Inputs that
# break a target are kept as BUILD/fuzz-findings/<target>-crash-*. Prints a line of figures per
# target and fails when any target found something.
#
# usage: run_fuzzers.sh BUILD SECONDS check|long
set -u
build=$(cd "$1" && pwd)
seconds=$2
mode=$3
here=$(cd "$(dirname "$0")" && pwd)
findings="$build/fuzz-findings"
logs="$build/fuzz-logs"
mkdir -p "$findings" "$logs"

targets="key_decoder line_input dos_names message log_record"
corpus_of() {
    if [ "$mode" = long ]; then echo "$build/fuzz-corpus/$1"; else echo "$build/fuzz-scratch/$1"; fi
}

pids=""
for t in $targets; do
    corpus=$(corpus_of "$t")
    [ "$mode" = long ] || rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$here/corpus/$t/"* "$corpus/"
    # -rss_limit_mb: the default 2 GB is tight under AddressSanitizer for long runs.
    "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 \
        -artifact_prefix="$findings/$t-" "$corpus" >"$logs/$t.$mode.log" 2>&1 &
    pids="$pids $!"
done

status=0
set -- $pids
for t in $targets; do
    wait "$1" || status=1
    # The message target's scratch folder, named by its process (libFuzzer may end it without
    # running its exit handlers).
    rm -rf "/dev/shm/novex-message-fuzz-$1" "/tmp/novex-message-fuzz-$1"
    shift
    log="$logs/$t.$mode.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    printf '%-12s %10s inputs in %5ss, coverage %5s edges, corpus %5s inputs\n' "$t" \
        "${runs:-?}" "$seconds" "${cov:-?}" "$(ls "$(corpus_of "$t")" | wc -l)"
done
if [ $status -ne 0 ]; then
    echo "fuzzing found something: see $logs and $findings" >&2
    for t in $targets; do
        grep -h -A3 'fuzz.cpp:[0-9]*:\|ERROR: ' "$logs/$t.$mode.log" | head -20
    done >&2
fi
exit $status
