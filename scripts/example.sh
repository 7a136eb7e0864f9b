#!/usr/bin/env bash
# Builds TORVEL and runs its main job on the example family study shipped in
# example/ (made by example/make_example.R): the program's own family-based
# gene test and SKAT over every gene of example/genes.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
# Only the program: the tests and benchmarks are scripts/test.sh's to build.
cmake --build build -j"$(nproc)" --target torvel
mkdir -p example/out
./build/torvel --bed example/study --sampvar example/study.pheno --pname TRAIT --cname AGE \
	--set example/genes.txt --kinship --genetest --torvel --skat --thread "$(nproc)" --out example/out/example
echo
echo "Gene-level results: example/out/example.gene.res (one row per gene; P_SKATO is the family test)"
echo "Null-model estimates: example/out/example.poly.est.res; log: example/out/example.log"
