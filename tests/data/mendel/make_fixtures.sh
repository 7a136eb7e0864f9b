#!/bin/sh
# Records what PLINK 1.9 reports about the Mendelian errors of the
# hand-written trio.ped / trio.map.  Run from this folder; needs plink1.9.
#
#   trio.*     two families on three variants of chromosome 1:
#              FA: two children of FA_P x FA_M (FA_M not genotyped at v2),
#              FB: one child of FB_P x FB_M (FB_M not genotyped at v2, the
#              child not at v3).
#
# Outputs kept beside the dataset:
#   trio.mendel    one row per error (family, child, variant, code)
#   trio.fmendel   errors per family (nuclear family of two parents)
#   trio.imendel   errors per individual
#   trio.lmendel   errors per variant
set -eu
cd "$(dirname "$0")"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
plink1.9 --file trio --mendel --out "$T/trio" >/dev/null
for ext in mendel fmendel imendel lmendel; do cp "$T/trio.$ext" "trio.$ext"; done
