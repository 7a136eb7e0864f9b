#!/usr/bin/env bash
# Reference tables of the transmission and sibship disequilibrium tests:
#   tdt_plink.tdt      plink1.9 --tdt of tdt.ped/tdt.map, male X heterozygotes missing
#   sdt_reference.txt  sdt_reference.py (an independent count) of sdt.ped/sdt.map
#   mendel_families.{bed,bim,fam}, mendel_families_plink.tdt,
#   mendel_families_mendel.txt
#                      150 nuclear families with injected Mendel errors
#                      (make_mendel_families.py), their plink1.9 --tdt and
#                      per variant the number of calls that plink1.9
#                      --mendel puts in doubt (mendel_suspect_counts.py)
#   extended_pedigrees.{bed,bim,fam}, extended_pedigrees_plink.tdt,
#   extended_pedigrees_mendel.txt
#                      120 pedigrees of three generations, half-sibships and
#                      nuclear families with Mendel errors
#                      (make_extended_pedigrees.py), their plink1.9 --tdt
#                      (the first ten columns) and per variant the number of
#                      calls that plink1.9 --mendel puts in doubt
#                      (mendel_suspect_counts.py)
# tdt.ped holds trios and families with several affected children, a child
# whose mother has no line, Mendel-inconsistent children of trios (the son
# F5_c1 at v1, the daughter F8_c1 at v4, the X daughter F15_c1 at v10 and v11), a
# heterozygous son (F5_c1 at v11) and father (F10_fa at v10) on X, missing
# calls (F4_mo at v6, F8_c1 at v3) and a variant without a minor allele (v13).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# plink1.9 --tdt reads a male's heterozygous call on X as it stands; the
# program counts it as missing, which --set-hh-missing does for plink.
plink1.9 --ped tdt.ped --map tdt.map --set-hh-missing --make-bed --out "$tmp/hh" >/dev/null
plink1.9 --bfile "$tmp/hh" --tdt --out "$tmp/ref" >/dev/null
cp "$tmp/ref.tdt" tdt_plink.tdt
python3 sdt_reference.py sdt.ped sdt.map > sdt_reference.txt
python3 make_mendel_families.py "$tmp/mf"
plink1.9 --ped "$tmp/mf.ped" --map "$tmp/mf.map" --make-bed --out mendel_families >/dev/null
rm -f mendel_families.log mendel_families.hh mendel_families.nosex
plink1.9 --bfile mendel_families --set-hh-missing --make-bed --out "$tmp/mfhh" >/dev/null
plink1.9 --bfile "$tmp/mfhh" --tdt --out "$tmp/mfref" >/dev/null
cp "$tmp/mfref.tdt" mendel_families_plink.tdt
plink1.9 --bfile "$tmp/mfhh" --mendel --out "$tmp/mfref" >/dev/null
python3 mendel_suspect_counts.py "$tmp/mfhh.fam" "$tmp/mfref.mendel" "$tmp/mfhh.bim" > mendel_families_mendel.txt
python3 make_extended_pedigrees.py "$tmp/ep"
plink1.9 --ped "$tmp/ep.ped" --map "$tmp/ep.map" --make-bed --out extended_pedigrees >/dev/null
rm -f extended_pedigrees.log extended_pedigrees.hh extended_pedigrees.nosex
plink1.9 --bfile extended_pedigrees --set-hh-missing --make-bed --out "$tmp/ephh" >/dev/null
plink1.9 --bfile "$tmp/ephh" --tdt --out "$tmp/epref" >/dev/null
awk '{print $1, $2, $3, $4, $5, $6, $7, $8, $9, $10}' "$tmp/epref.tdt" > extended_pedigrees_plink.tdt
plink1.9 --bfile "$tmp/ephh" --mendel --out "$tmp/epref" >/dev/null
python3 mendel_suspect_counts.py "$tmp/ephh.fam" "$tmp/epref.mendel" "$tmp/ephh.bim" > extended_pedigrees_mendel.txt
