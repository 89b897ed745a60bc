#!/bin/sh
# Runs ctest (with --output-on-failure) in each build folder given, every one of them even when
# an earlier one has failures. When any fails, the names of its failed tests (ctest's own
# Testing/Temporary/LastTestsFailed.log) come last, under the build that ran them, so that they
# are what is seen and reported rather than make's "Error 8". Fails when any build failed.
#
# usage: ctest_builds.sh JOBS BUILD...
set -u
jobs=$1
shift
failed=
for build in "$@"; do
    rm -f "$build/Testing/Temporary/LastTestsFailed.log"
    echo "cd $build && ctest --output-on-failure -j$jobs"
    (cd "$build" && ctest --output-on-failure -j"$jobs") || failed="$failed $build"
done
[ -z "$failed" ] && exit 0
echo
for build in $failed; do
    kind=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
    grep -q '^NOVEX_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null && kind="$kind, ASan+UBSan"
    echo "Failed in $build (${kind:-build type unknown}):"
    list="$build/Testing/Temporary/LastTestsFailed.log"
    if [ -s "$list" ]; then sed 's/^[0-9]*:/  /' "$list"; else echo "  ctest failed before naming a test"; fi
done
exit 1
