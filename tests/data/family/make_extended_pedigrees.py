#!/usr/bin/env python3
"""Extended pedigrees with Mendel errors for the transmission disequilibrium
test, written as a PED/MAP pair.  120 pedigrees: nuclear families (trios and
sibships), three generations (children of the founders marry founders and
have children of their own) and half-sibships (a father with two wives, one
of whom has a second husband, some of the half-sibs with children), one of
them with a mother who has no line.  260 autosomal and 40 X-chromosome
variants, genotypes dropped from the founders by Mendel's rules (a male's X
is one allele), 2% missing calls, then 1.2% of all calls replaced by another
genotype: Mendel errors of every kind (a parent's call as well as a
child's), and heterozygous calls of males on X; two variants without
informative family (see below).
Usage: make_extended_pedigrees.py OUT (writes OUT.ped and OUT.map)"""
import random
import sys

out = sys.argv[1]
rng = random.Random(20240557)
N_AUTO, N_X = 260, 40
variants = [(rng.randint(1, 22), "a%d" % (v + 1)) for v in range(N_AUTO)]
variants += [(23, "x%d" % (v + 1)) for v in range(N_X)]
# The last ten autosomal variants are rare: few families, or none, are
# informative, and a Mendel error can take the only one.
maf = [rng.uniform(0.002, 0.01) if N_AUTO - 10 <= v < N_AUTO else rng.uniform(0.05, 0.5) for v in range(len(variants))]

# Samples in writing order: (fid, iid, father, mother); sexes 1 male, 2 female.
order, sex, pheno, parents = [], {}, {}, {}
no_line = set()  # parents named by their children who have no line


def person(fid, iid, s, fa="0", mo="0"):
    order.append((fid, iid))
    sex[iid], parents[iid] = s, (fa, mo)
    if fa == "0":
        pheno[iid] = rng.choice(["1", "1", "2", "-9"])
    else:
        u = rng.random()
        pheno[iid] = "2" if u < 0.55 else ("1" if u < 0.85 else "-9")
    return iid


def children(fid, fa, mo, tag, n):
    return [person(fid, "%s_%s%d" % (fid, tag, c + 1), rng.choice([1, 2]), fa, mo) for c in range(n)]


def spouse_of(fid, iid, tag):
    return person(fid, "%s_%s" % (fid, tag), 3 - sex[iid])


def couple(a, b):
    return (a, b) if sex[a] == 1 else (b, a)


for f in range(120):
    fid = "P%d" % (f + 1)
    kind = f % 3
    fa = person(fid, fid + "_fa", 1)
    if f == 119:
        # The mother has no line: her children's calls face no check.
        mo = fid + "_mo"
        no_line.add(mo)
    else:
        mo = person(fid, fid + "_mo", 2)
    if kind == 0:
        children(fid, fa, mo, "c", 1 if f % 2 else rng.randint(2, 4))
    elif kind == 1:
        kids = children(fid, fa, mo, "c", rng.randint(2, 4))
        for k, kid in enumerate(kids[: rng.randint(1, 2)]):
            sp = spouse_of(fid, kid, "sp%d" % (k + 1))
            children(fid, *couple(kid, sp), "g%d_" % (k + 1), rng.randint(1, 3))
    else:
        children(fid, fa, mo, "c", rng.randint(1, 3))
        mo2 = person(fid, fid + "_mo2", 2)
        half = children(fid, fa, mo2, "h", rng.randint(1, 3))
        if rng.random() < 0.5:
            fa3 = person(fid, fid + "_fa3", 1)
            children(fid, fa3, mo2, "k", rng.randint(1, 2))
        if rng.random() < 0.5:
            sp = spouse_of(fid, half[0], "sp")
            children(fid, *couple(half[0], sp), "g", rng.randint(1, 2))

geno = {}  # (sample, variant) -> copies of allele 2, or None when missing


def allele(p):
    return 1 if rng.random() < p else 0


def give(g):
    return 1 if g == 2 else (0 if g == 0 else rng.randint(0, 1))


# Founders first, then each child after its parents (the writing order).
for v, (chrom, _) in enumerate(variants):
    p, on_x = maf[v], chrom == 23
    for mo in no_line:
        geno[(mo, v)] = allele(p) + allele(p)
    for _, iid in order:
        fa, mo = parents[iid]
        if fa == "0":
            geno[(iid, v)] = 2 * allele(p) if on_x and sex[iid] == 1 else allele(p) + allele(p)
            continue
        from_mo = give(geno[(mo, v)])
        if on_x:
            geno[(iid, v)] = 2 * from_mo if sex[iid] == 1 else geno[(fa, v)] // 2 + from_mo
        else:
            geno[(iid, v)] = give(geno[(fa, v)]) + from_mo

for key in list(geno):
    u = rng.random()
    if u < 0.02:
        geno[key] = None
    elif u < 0.032:
        geno[key] = rng.choice([g for g in (0, 1, 2) if g != geno[key]])

# The last two autosomal variants carry allele 2 nowhere but, at the
# last, in one half-sibship: fa (AA) x mo (AA) -> AC puts fa in doubt,
# and with him his family with mo2 (AC) -> an affected AC, the one
# informative family.
for v in (N_AUTO - 2, N_AUTO - 1):
    for iid in list(sex) + list(no_line):
        geno[(iid, v)] = 0
for fid in ("P%d" % (f + 1) for f in range(2, 120, 3)):
    half = [i for i in sex if i.startswith(fid + "_h") and pheno[i] == "2"]
    kids = [i for i in sex if i.startswith(fid + "_c")]
    if half and kids:
        geno[(fid + "_mo2", N_AUTO - 1)] = geno[(half[0], N_AUTO - 1)] = geno[(kids[0], N_AUTO - 1)] = 1
        break

CODE = {None: "0 0", 0: "A A", 1: "A C", 2: "C C"}
with open(out + ".map", "w") as f:
    for v, (chrom, name) in enumerate(variants):
        f.write("%d %s 0 %d\n" % (chrom, name, 1000 * (v + 1)))
with open(out + ".ped", "w") as f:
    for fid, iid in order:
        fa, mo = parents[iid]
        calls = " ".join(CODE[geno[(iid, v)]] for v in range(len(variants)))
        f.write("%s %s %s %s %d %s %s\n" % (fid, iid, fa, mo, sex[iid], pheno[iid], calls))
