#!/usr/bin/env python3
"""Independent reference values for the sample-variable CLI cases.

Reads sv.txt (FID IID HEIGHT BMI AGE GROUP) and writes the whole expected
tables of pheno.mat, covar.mat (baseline A and B) and filter.sample.lst for
AGE < 30 into the case folders tests/cli/cases/sampvar_*/; and those of the
header-less file of sampvar_nohdr, whose columns are named V1, V2, ...
Run from this folder."""
import os

MISS = "-9"
rows = [l.split() for l in open("sv.txt") if l.strip()]
head, data = rows[0], rows[1:]
col = {n: i for i, n in enumerate(head)}
cases = os.path.join("..", "..", "cli", "cases")


def num(text):
    v = float(text)
    return "%g" % v


def write(case, name, lines):
    with open(os.path.join(cases, case, "table." + name), "w") as out:
        out.write("\n".join(lines) + "\n")


def pheno():
    out = ["FID\tIID\tHEIGHT\tBMI"]
    for r in data:
        out.append("\t".join([r[0], r[1], num(r[col["HEIGHT"]]), num(r[col["BMI"]])]))
    return out


def covar(base):
    levels = sorted({r[col["GROUP"]] for r in data if r[col["GROUP"]] != MISS})
    others = [l for l in levels if l != base]
    out = ["\t".join(["FID", "IID", "AGE", "AGE^2"] + ["GROUP=" + l for l in others])]
    for r in data:
        age = float(r[col["AGE"]])
        g = r[col["GROUP"]]
        ind = [MISS if g == MISS else ("1" if g == l else "0") for l in others]
        out.append("\t".join([r[0], r[1], "%g" % age, "%g" % (age * age)] + ind))
    return out


def filt(keep_young):
    out = []
    for r in data:
        young = float(r[col["AGE"]]) < 30
        out.append("\t".join([r[0], r[1], "REMAINED" if young == keep_young else "FILTERED"]))
    return out


write("sampvar_makecov", "r.pheno.mat", pheno())
write("sampvar_makecov", "r.covar.mat", covar("A"))
write("sampvar_baseline", "r.covar.mat", covar("B"))
write("sampvar_filsample", "r.filter.sample.lst", filt(False))
write("sampvar_incsample", "r.filter.sample.lst", filt(True))


def nohdr(column):
    """One column (V1, V2, ...) of the header-less file of sampvar_nohdr."""
    path = os.path.join(cases, "sampvar_nohdr", "files", "sv.txt")
    rows = [l.split() for l in open(path) if l.strip()]
    k = int(column[1:]) + 1
    return ["FID\tIID\t" + column] + ["\t".join([r[0], r[1], num(r[k])]) for r in rows]


write("sampvar_nohdr", "r.pheno.mat", nohdr("V2"))
write("sampvar_nohdr", "r.covar.mat", nohdr("V1"))
