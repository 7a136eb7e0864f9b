#!/usr/bin/env python3
"""Nuclear families with Mendel errors for the transmission disequilibrium
test, written as a PED/MAP pair.  150 families (50 trios and 100 families of
two to five children), 240 autosomal and 60 X-chromosome variants, genotypes
dropped from the parents by Mendel's rules, 2% missing calls, and then
injected errors: 40 autosomal children given a genotype their parents cannot
give (any phenotype: affected, unaffected or unknown), 20 X-chromosome
daughters given a genotype their father's one allele excludes, and 6
heterozygous calls of males on X.  Errors go to
families with a heterozygous parent, where they change the counts, and half
of them to families of several children.  Usage: make_mendel_families.py OUT
(writes OUT.ped and OUT.map)"""
import random
import sys

out = sys.argv[1]
rng = random.Random(20240551)
N_AUTO, N_X = 240, 60
variants = [(rng.randint(1, 22), "a%d" % (v + 1)) for v in range(N_AUTO)]
variants += [(23, "x%d" % (v + 1)) for v in range(N_X)]
maf = [rng.uniform(0.05, 0.5) for _ in variants]

# Family layout: (fid, father, mother, [children]); sexes 1 male, 2 female.
sex, pheno, families = {}, {}, []
for f in range(150):
    fid = "F%d" % (f + 1)
    n_child = 1 if f < 50 else rng.randint(2, 5)
    fa, mo = fid + "_fa", fid + "_mo"
    sex[fa], sex[mo] = 1, 2
    pheno[fa] = pheno[mo] = rng.choice(["1", "1", "-9"])
    kids = []
    for c in range(n_child):
        k = "%s_c%d" % (fid, c + 1)
        sex[k] = rng.choice([1, 2])
        u = rng.random()
        pheno[k] = "2" if u < 0.55 else ("1" if u < 0.85 else "-9")
        kids.append(k)
    families.append((fid, fa, mo, kids))

geno = {}  # (sample, variant) -> copies of allele 2, or None when missing


def allele(p):
    return 1 if rng.random() < p else 0


for v, (chrom, _) in enumerate(variants):
    p, on_x = maf[v], chrom == 23
    for fid, fa, mo, kids in families:
        g_fa = 2 * allele(p) if on_x else allele(p) + allele(p)
        g_mo = allele(p) + allele(p)
        geno[(fa, v)], geno[(mo, v)] = g_fa, g_mo

        def give(g):
            return 1 if g == 2 else (0 if g == 0 else rng.randint(0, 1))

        for k in kids:
            from_mo = give(g_mo)
            if on_x:
                geno[(k, v)] = 2 * from_mo if sex[k] == 1 else g_fa // 2 + from_mo
            else:
                geno[(k, v)] = give(g_fa) + from_mo

for key in list(geno):
    if rng.random() < 0.02:
        geno[key] = None


def impossible(g_fa, g_mo, son_on_x):
    """The genotypes a child cannot have, given the parents."""
    if son_on_x:
        return [g for g in (0, 2) if (g == 0 and g_mo == 2) or (g == 2 and g_mo == 0)]
    least, most = (g_fa == 2) + (g_mo == 2), (g_fa != 0) + (g_mo != 0)
    return [g for g in (0, 1, 2) if g < least or g > most]


def inject(n, on_x, several):
    done = 0
    while done < n:
        v = rng.randrange(N_AUTO, N_AUTO + N_X) if on_x else rng.randrange(N_AUTO)
        fid, fa, mo, kids = rng.choice(families[50:] if several else families[:50])
        g_fa, g_mo = geno[(fa, v)], geno[(mo, v)]
        if g_fa is None or g_mo is None or 1 not in (g_fa, g_mo):
            continue
        k = rng.choice(kids)
        son = on_x and sex[k] == 1
        bad = impossible(g_fa, g_mo, son)
        if not bad or geno[(k, v)] in bad:
            continue
        geno[(k, v)] = rng.choice(bad)
        done += 1


inject(20, False, False)
inject(20, False, True)
inject(8, True, False)
inject(12, True, True)
males = [s for s in sex if sex[s] == 1]
for _ in range(6):
    geno[(rng.choice(males), rng.randrange(N_AUTO, N_AUTO + N_X))] = 1

CODE = {None: "0 0", 0: "A A", 1: "A C", 2: "C C"}
with open(out + ".map", "w") as f:
    for v, (chrom, name) in enumerate(variants):
        f.write("%d %s 0 %d\n" % (chrom, name, 1000 * (v + 1)))
with open(out + ".ped", "w") as f:
    for fid, fa, mo, kids in families:
        for s in [fa, mo] + kids:
            dad, mum = (fa, mo) if s in kids else ("0", "0")
            calls = " ".join(CODE[geno[(s, v)]] for v in range(len(variants)))
            f.write("%s %s %s %s %d %s %s\n" % (fid, s, dad, mum, sex[s], pheno[s], calls))
