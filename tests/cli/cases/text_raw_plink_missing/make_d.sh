#!/bin/sh
# d.raw is PLINK 1.9's --recode A file of the BED fixture tests/data/bed/fam
# (the same file as fam.raw.gz there), with "NA" for each missing call.  Read
# with the default options it gives the counts of that BED: --bed fam reports
# the same genotyping rate and missing count.  Needs plink1.9 on the PATH.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
plink1.9 --bfile "$HERE/../../../data/bed/fam" --recode A --out "$T/d" >/dev/null
cp "$T/d.raw" "$HERE/files/d.raw"
