#!/usr/bin/env python3
"""Sibship disequilibrium sign-test counts of a PED/MAP pair, written
independently of the program: for every sibship (the children of one father
and mother, both named) the carrier rate of the minor allele among affected
children (phenotype 2) is compared with that among the other children; E
counts sibships where the affected rate is higher, F where it is lower.
STAT = (E - F)^2 / (E + F), P its chi-square (1 df) upper tail; NA when
E + F = 0.  Usage: sdt_reference.py PED MAP > table"""
import math
import sys
from collections import Counter, OrderedDict

ped_path, map_path = sys.argv[1], sys.argv[2]
names = [line.split()[1] for line in open(map_path) if line.strip()]
samples = [line.split() for line in open(ped_path) if line.strip()]

print("VARIANT\tALT\tE\tF\tSTAT\tP")
for v, name in enumerate(names):
    calls = {}
    counts = Counter()
    for s in samples:
        a, b = s[6 + 2 * v], s[7 + 2 * v]
        if a == "0" or b == "0":
            continue
        calls[(s[0], s[1])] = (a, b)
        counts.update([a, b])
    alt = min(counts, key=lambda allele: (counts[allele], allele)) if len(counts) == 2 else None
    sibships = OrderedDict()
    for s in samples:
        if s[2] != "0" and s[3] != "0":
            sibships.setdefault((s[0], s[2], s[3]), []).append(s)
    e = f = 0
    for children in sibships.values():
        tally = {True: [0, 0], False: [0, 0]}  # affected -> [carriers, typed]
        for s in children:
            call = calls.get((s[0], s[1]))
            if call is None:
                continue
            affected = s[5] == "2"
            tally[affected][0] += alt is not None and alt in call
            tally[affected][1] += 1
        if tally[True][1] == 0 or tally[False][1] == 0:
            continue
        rate_aff = tally[True][0] / tally[True][1]
        rate_un = tally[False][0] / tally[False][1]
        e += rate_aff > rate_un
        f += rate_aff < rate_un
    if e + f == 0:
        print(f"{name}\t{alt or 'NA'}\t{e}\t{f}\tNA\tNA")
    else:
        stat = (e - f) ** 2 / (e + f)
        print(f"{name}\t{alt or 'NA'}\t{e}\t{f}\t{stat:.6g}\t{math.erfc(math.sqrt(stat / 2)):.6g}")
