#!/usr/bin/env bash
# Builds TORVEL and runs it on the example data shipped in example/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
mkdir -p example/out
./build/torvel --bed example/families --out example/out/example --seed 1 \
	--listvariant --listsample --listfounder --makepheno --miss --freq founder --hwe founder \
	--ncsummary --makeweight
echo "Results in example/out/ (log: example/out/example.log)"
