#!/usr/bin/env bash
# Configures the project as a packager does, without the tests, and as if
# GoogleTest, Google Benchmark and Qt Test were not installed (CMake is told it
# cannot find them): the configuration must succeed and define no test and no
# benchmark.
#   check-plain-configure.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake -S "$source" -B "$work" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure without the test libraries"; }
targets=$(cmake --build "$work" --target help)
grep -qE '(orvanta-tlm|orvanta-decoder)$' <<<"$targets" || fail "no programs to build"
! grep -E '(test_|bench_)' <<<"$targets" || fail "tests or benchmarks without BUILD_TESTING"
echo "plain configure: all checks passed"
