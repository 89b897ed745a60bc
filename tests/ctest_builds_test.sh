#!/bin/sh
# ctest_builds.sh against a ctest of this test's own on the PATH, in four build folders: one that
# fails two tests, a sanitized one that fails one, one whose ctest fails before naming a test and
# one that passes though an earlier run's list of failures is left in it. Every build runs; the
# names come last, under their builds; the status says whether any failed.
#
# usage: ctest_builds_test.sh PATH/TO/ctest_builds.sh
set -u
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
cat > "$scratch/bin/ctest" <<'FAKE'
#!/bin/sh
build=$(basename "$PWD")
echo "ctest's report in $build ($*)"
mkdir -p Testing/Temporary
case $build in
    rel) printf '12:Menu.Shown\n40:Log.Written\n' > Testing/Temporary/LastTestsFailed.log; exit 8 ;;
    asan) printf '7:Tones.Sound\n' > Testing/Temporary/LastTestsFailed.log; exit 8 ;;
    broken) exit 1 ;;
esac
exit 0
FAKE
chmod +x "$scratch/bin/ctest"
cd "$scratch"
for b in rel asan broken good; do mkdir -p $b/Testing/Temporary; done
printf 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nNOVEX_SANITIZE:BOOL=OFF\n' > rel/CMakeCache.txt
printf 'CMAKE_BUILD_TYPE:STRING=Debug\nNOVEX_SANITIZE:BOOL=ON\n' > asan/CMakeCache.txt
printf 'CMAKE_BUILD_TYPE:STRING=Release\n' > good/CMakeCache.txt
printf '3:Old.Failure\n' > good/Testing/Temporary/LastTestsFailed.log

fail=0
check() {  # name, expected status, expected output, builds...
    name=$1 status=$2 expected=$3
    shift 3
    out=$(PATH="$scratch/bin:$PATH" sh "$script" 3 "$@")
    got=$?
    if [ "$got" != "$status" ] || [ "$out" != "$expected" ]; then
        echo "$name: status $got (expected $status), output:"
        echo "$out"
        echo "expected:"
        echo "$expected"
        fail=1
    fi
}

check "failures in three of four builds" 1 "cd rel && ctest --output-on-failure -j3
ctest's report in rel (--output-on-failure -j3)
cd asan && ctest --output-on-failure -j3
ctest's report in asan (--output-on-failure -j3)
cd broken && ctest --output-on-failure -j3
ctest's report in broken (--output-on-failure -j3)
cd good && ctest --output-on-failure -j3
ctest's report in good (--output-on-failure -j3)

Failed in rel (RelWithDebInfo):
  Menu.Shown
  Log.Written
Failed in asan (Debug, ASan+UBSan):
  Tones.Sound
Failed in broken (build type unknown):
  ctest failed before naming a test" rel asan broken good

check "every build passing" 0 "cd good && ctest --output-on-failure -j3
ctest's report in good (--output-on-failure -j3)" good
[ ! -e good/Testing/Temporary/LastTestsFailed.log ] || { echo "an old list of failures was kept"; fail=1; }
exit $fail
