#!/usr/bin/env bash
# Checks the formatting, then builds the tree twice and runs every test in
# both builds:
#   build/ci      optimised, warnings as errors
#   build/asan    AddressSanitizer + UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

# Every C++ file as .clang-format wants it: any difference fails, and
# clang-format names the file and line.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)

# Each step says how long it took, in wall-clock and processor time, so that
# a slow run shows where its time went.
timed() {
  local what=$1
  shift
  local TIMEFORMAT="== $what: %R s (processor %U s user, %S s system)"
  time "$@"
}

build_and_test() {
  local dir=$1
  shift
  timed "$dir configure" cmake -S . -B "$dir" -G Ninja "$@"
  timed "$dir build" cmake --build "$dir" -j "$jobs"
  timed "$dir test" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

# Optimised (-O2) and without debug information: the
# sanitizer build below has it, and leaving it out here saves a good part
# of the build's time. The tests' own code needs no more than -Og, which
# takes a fifth less of the build's processor time than -O2 and runs the
# tests as fast.
build_and_test build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DWARNINGS_AS_ERRORS=ON -DTEST_CODE_OPTIMIZATION=-Og
# Line tables are all the sanitizers' reports need: full debug information
# would only make the build and its links slower.
build_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DENABLE_SANITIZERS=ON \
  -DBUILD_BENCHMARKS=OFF
