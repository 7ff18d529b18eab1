#!/usr/bin/env bash
# Builds the release configuration and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELTRIO_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

echo "Built libraries:"
find build-release -maxdepth 2 -name 'libveltrio_*.a' -printf '  %f\n' | sort
