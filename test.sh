#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the fuzz targets with clang and runs
# each for a short while, then runs the whole test suite.
# FUZZ_SECONDS sets the time per fuzz target (default 20; 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

jobs=$(nproc)
cmake -S . -B build-test -DVELTRIO_SANITIZE=ON -DVELTRIO_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-20}
if ((fuzz_seconds > 0)); then
  tools/install-deps.sh clang libclang-rt-14-dev
  cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELTRIO_BUILD_FUZZ=ON -DVELTRIO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz --target veltrio_fuzz -j "$jobs"
  fuzz/run_fuzz.sh build-fuzz "$fuzz_seconds" 4
fi

# The test suite runs last, so that its summary closes the output.
ctest --test-dir build-test --output-on-failure -j "$jobs"
