#!/usr/bin/python3
# Sweep fixture of the DCDFLIB routines: every routine in every mode, and the
# two-sided t p-value, at points drawn by dcdf_sweep_R.R (parameters
# log-uniform over wide ranges, tails down to 1e-300).
#   cd tests/data/stat && /usr/bin/python3 make_dcdf_sweep.py   (needs R and python3-mpmath)
#
# Each base point gives a mode-1 row (the exact tails at its arguments) and a
# row per inversion: P and Q are the exact tails rounded to doubles, and the
# reference unknown is the exact root, at the base point, of the smaller
# tail equal to that double (one Newton step from the base point in 60
# digits).  The reference is R's value where R has a routine and agrees with
# the 60-digit value to 1e-12, else the 60-digit value (column src).
#
# An inversion row is left out where its answer is not fixed to the search's
# tolerance by a double tail: where the smaller tail changes less than 1e-4
# relative per relative change of the unknown (column cond = the inverse of
# that change), where that tail is 0 or the mode's P would be 1, and where
# the F's or t's P is not monotone in the df sought (those searches assume
# it).
import multiprocessing
import os
import pickle
import signal
import subprocess
import sys
import tempfile

import mpmath as mp

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dcdf_sweep_exact import routine_tails  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "dcdf_sweep.tsv")

# The unknowns of each mode: an index into the arguments a1..a4, or a pair.
MODES = {
    "cdfchi": {2: 0, 3: 1},
    "cdfchn": {2: 0, 3: 1, 4: 2},
    "cdfbet": {2: (0, 1), 3: 2, 4: 3},
    "cdfbin": {2: 0, 3: 1, 4: (2, 3)},
    "cdfnbn": {2: 0, 3: 1, 4: (2, 3)},
    "cdff": {2: 0, 3: 1, 4: 2},
    "cdffnc": {2: 0, 3: 1, 4: 2, 5: 3},
    "cdfgam": {2: 0, 3: 1, 4: 2},
    "cdfnor": {2: 0, 3: 1, 4: 2},
    "cdfpoi": {2: 0, 3: 1},
    "cdft": {2: 0, 3: 1},
    "ttwo": {},
}
NARGS = {"cdfchi": 2, "cdfchn": 3, "cdfbet": 4, "cdfbin": 4, "cdfnbn": 4, "cdff": 3, "cdffnc": 4, "cdfgam": 3,
         "cdfnor": 3, "cdfpoi": 2, "cdft": 2, "ttwo": 2}
# Searches that assume P monotone in the df they seek.
MONO = {("cdff", 3), ("cdff", 4), ("cdffnc", 3), ("cdffnc", 4), ("cdft", 3)}

# Corners once answered wrongly, as base points of their own.
EXTRA = [
    ("cdfchn", [28961.47, 5257.21, 9327.05]),
    ("cdfchn", [1.8e-308, 0.00178, 4.95]),
    ("cdfchi", [7.054e-153, 0.15457]),
    ("cdfbet", [2.512e-10, 1 - 2.512e-10, 0.00562, 383.47]),
    ("cdffnc", [2.41e-307, 0.0279, 0.302, 1.575]),
    ("cdffnc", [5.5e-200, 0.0271, 0.199, 19.3]),
    ("ttwo", [-3.6e170, 0.01495]),
]


def f17(v):
    if v is None:
        return "NA"
    v = float(v)
    return "%.17g" % v


def rscript(*args):
    subprocess.run(["Rscript", os.path.join(HERE, "dcdf_sweep_R.R")] + list(args), check=True, cwd=HERE)


def read_tsv(path):
    with open(path) as h:
        head = h.readline().rstrip("\n").split("\t")
        return [dict(zip(head, line.rstrip("\n").split("\t"))) for line in h if line.strip()]


def num(s):
    return None if s in ("NA", "") else float(s)


def with_unknown(fn, args, slot, u):
    a = list(args)
    if isinstance(slot, tuple):
        # The smaller coordinate of the pair is the unknown; its partner 1 - u.
        i, j = slot
        small_first = mp.mpf(args[i]) <= mp.mpf(args[j])
        a[i], a[j] = (u, 1 - u) if small_first else (1 - u, u)
    else:
        a[slot] = u
    return a


def smaller_tail(fn, a, lower):
    p, q = routine_tails(fn, a)
    return p if lower else q


def refine(fn, args, slot, t, lower):
    """The root of log(tail) = log(t) next to the base point (Newton's
    method in 60 digits from it), and its condition there (relative change
    of the unknown per relative change of t)."""
    if isinstance(slot, tuple):
        i, j = slot
        u = mp.mpf(min(args[i], args[j]))
    else:
        u = mp.mpf(args[slot])
    if u == 0:
        return None, mp.inf  # no relative tolerance at 0
    lt = mp.log(mp.mpf(t))

    def f(v):
        w = smaller_tail(fn, with_unknown(fn, args, slot, v), lower)
        return mp.log(w) - lt if w > 0 else mp.mpf(-10) ** 9

    h = mp.mpf(10) ** -25
    for _ in range(30):
        f0 = f(u)
        d = (f(u * (1 + h)) - f0) / (u * h)
        if d == 0:
            return None, mp.inf
        step = f0 / d
        # A step out of the unknown's domain (or a sign change) is no root.
        if isinstance(slot, tuple) and not 0 < u - step < 1:
            return None, mp.inf
        if not isinstance(slot, tuple) and (u - step) * u <= 0:
            return None, mp.inf
        u -= step
        if abs(step) <= mp.mpf(10) ** -30 * abs(u):
            return u, abs(1 / (u * d))
    return None, mp.inf


def point_rows(point):
    fn, args = point
    out = []
    p0, q0 = routine_tails("cdft" if fn == "ttwo" else fn, args)
    pad = args + [None] * (4 - len(args))
    if fn == "ttwo":
        out.append(dict(fn=fn, which=1, p=None, q=None, a=pad, w1=2 * min(p0, q0), w2=None, cond=0))
        return out
    out.append(dict(fn=fn, which=1, p=None, q=None, a=pad, w1=p0, w2=q0, cond=0))
    p, q = float(p0), float(q0)
    if fn in ("cdfchn", "cdffnc") and p >= 0.5:
        q = 1.0 - p  # Q is not read: the mode's tail is 1 - P, exact
    lower = p <= q
    t = p if lower else q
    # The non-central routines read P alone, and refuse P = 1.
    if t == 0.0 or (fn in ("cdfchn", "cdffnc") and p >= 1.0):
        return out
    for which, slot in MODES[fn].items():
        u, cond = refine(fn, args, slot, t, lower)
        if u is None or cond > 1e4:
            continue
        a = list(pad)
        if isinstance(slot, tuple):
            i, j = slot
            small_first = args[i] <= args[j]
            w1, w2 = (u, 1 - u) if small_first else (1 - u, u)
            a[i] = a[j] = None
        else:
            w1, w2 = u, None
            a[slot] = None
        out.append(dict(fn=fn, which=which, p=p, q=q, a=a, w1=w1, w2=w2, cond=cond))
    return out


class _Slow(Exception):
    pass


def _alarm(signum, frame):
    raise _Slow()


def timed_point_rows(point):
    # A point whose 60-digit sums take more than two minutes is left out
    # (and named), so that the script ends in reasonable time.
    signal.signal(signal.SIGALRM, _alarm)
    signal.alarm(120)
    try:
        return point_rows(point)
    except _Slow:
        print("left out (slow):", point, file=sys.stderr, flush=True)
        return []
    finally:
        signal.alarm(0)


def main():
    tmp = tempfile.mkdtemp(dir=os.environ.get("TMPDIR"))
    base_path = os.path.join(tmp, "base.tsv")
    rscript("points", base_path)
    base = [(r["fn"], [num(r[k]) for k in ("a1", "a2", "a3", "a4")][: NARGS[r["fn"]]]) for r in read_tsv(base_path)]
    base += EXTRA
    with multiprocessing.Pool(4) as pool:
        parts = pool.map(timed_point_rows, base, chunksize=1)
    rows = [r for part in parts for r in part]
    with open(os.path.join(tmp, "rows.pickle"), "wb") as h:
        pickle.dump(rows, h)
    # R's values and the monotonicity of the df searches.
    q_path, r_path, m_path = (os.path.join(tmp, s) for s in ("rows.tsv", "r.tsv", "mono.tsv"))
    with open(q_path, "w") as h:
        h.write("fn\twhich\tp\tq\ta1\ta2\ta3\ta4\n")
        for r in rows:
            full = list(r["a"])
            # R needs every argument: fill the unknown from the reference.
            for which, slot in MODES.get(r["fn"], {}).items():
                if which == r["which"]:
                    if isinstance(slot, tuple):
                        full[slot[0]], full[slot[1]] = r["w1"], r["w2"]
                    else:
                        full[slot] = r["w1"]
            h.write("\t".join([r["fn"], str(r["which"]), f17(r["p"]) if r["p"] is not None else "NA",
                               f17(r["q"]) if r["q"] is not None else "NA"] + [f17(v) for v in full]) + "\n")
    rscript("refs", q_path, r_path)
    rscript("monotone", q_path, m_path)
    rr, mono = read_tsv(r_path), read_tsv(m_path)

    def agrees(r, exact):
        if r is None or exact is None:
            return r is None and exact is None
        exact = mp.mpf(exact)
        if abs(exact) < 2.2250738585072014e-308:
            return abs(r) < 2.2250738585072014e-308
        return abs(mp.mpf(r) - exact) <= 1e-12 * abs(exact)

    n_out = {"R": 0, "mp": 0}
    with open(OUT, "w") as h:
        h.write("fn\twhich\tp\tq\ta1\ta2\ta3\ta4\twant1\twant2\tsrc\tcond\n")
        for r, R, M in zip(rows, rr, mono):
            if (r["fn"], r["which"]) in MONO and M["mono"] != "1":
                continue
            r1, r2 = num(R["r1"]), num(R["r2"])
            fromR = r1 is not None and agrees(r1, r["w1"]) and (r["w2"] is None or agrees(r2, r["w2"]))
            w1, w2 = (r1, r2 if r["w2"] is not None else None) if fromR else (r["w1"], r["w2"])
            src = "R" if fromR else "mp"
            n_out[src] += 1
            h.write("\t".join([r["fn"], str(r["which"]), f17(r["p"]), f17(r["q"])] + [f17(v) for v in r["a"]] +
                              [f17(w1), f17(w2), src, "%.3g" % float(r["cond"])]) + "\n")
    print("rows:", n_out, file=sys.stderr)


if __name__ == "__main__":
    main()
