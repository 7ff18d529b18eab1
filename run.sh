#!/usr/bin/env bash
# Builds the release configuration and runs the main job: the example host
# classifies and extracts the two sample pages in examples/pages with the
# sample configuration in examples/config.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

jobs=$(nproc)
if ((jobs > 8)); then jobs=8; fi
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELTRIO_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$jobs"

echo "Built libraries:"
find build-release -maxdepth 2 -name 'libveltrio_*.a' -printf '  %f\n' | sort

echo
build-release/examples/veltrio_page_host \
  examples/config/DocConfig.json examples/config/Conf_Entity.json \
  examples/config/ExtractionConfig.json \
  examples/pages/pan_card.json examples/pages/aadhaar_back.json
