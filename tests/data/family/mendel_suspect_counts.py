#!/usr/bin/env python3
"""Per variant, the number of samples whose calls plink1.9 --mendel errors
put in doubt: codes 1-2 the father, the mother and the child; 3 and 6 the
father and the child; 4 and 7 the mother and the child; 5 and 8 the child;
9 and 10 (a son on X) the mother and the child.
Usage: mendel_suspect_counts.py FAM MENDEL BIM (writes VARIANT COUNT lines
in BIM order)"""
import sys

fam, mendel, bim = sys.argv[1:4]
parents = {}
for line in open(fam):
    f = line.split()
    parents[(f[0], f[1])] = (f[2], f[3])
ROLES = {1: "fmc", 2: "fmc", 3: "fc", 6: "fc", 4: "mc", 7: "mc", 5: "c", 8: "c", 9: "mc", 10: "mc"}
suspects = {}
with open(mendel) as f:
    next(f)
    for line in f:
        fid, kid, _, snp, code = line.split()[:5]
        fa, mo = parents[(fid, kid)]
        who = {"f": fa, "m": mo, "c": kid}
        for r in ROLES[int(code)]:
            suspects.setdefault(snp, set()).add((fid, who[r]))
for line in open(bim):
    snp = line.split()[1]
    print(snp, len(suspects.get(snp, ())))
