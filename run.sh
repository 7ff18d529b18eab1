#!/usr/bin/env bash
# Builds the release configuration and runs the main job: the veltrio
# command extracts the fields of a sample card image.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

jobs=$(nproc)
if ((jobs > 8)); then jobs=8; fi
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELTRIO_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$jobs"

echo "Built libraries:"
find build-release -maxdepth 2 -name 'libveltrio_*.a' -printf '  %f\n' | sort

# The main job: the veltrio command reads a synthetic sample card (text
# recognition, the shipped configuration assets, the engine) and prints the
# extraction answer.
card=examples/cards/pan_card.jpg
if [ ! -f "$card" ]; then card=tests/platform/data/card.png; fi
echo
echo "\$ veltrio extract $card"
build-release/tools/veltrio/veltrio extract "$card"
