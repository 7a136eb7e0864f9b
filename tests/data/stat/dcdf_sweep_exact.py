# Distribution functions of the DCDFLIB routines in 60-digit arithmetic
# (mpmath), for the sweep fixture made by make_dcdf_sweep.py.  Every function
# returns the exact lower and upper tails (P, Q) of a routine at exact double
# arguments: the central gamma and beta ratios by their series and continued
# fractions, the non-central ones as Poisson mixtures of them summed with
# rigorous bounds on what is left out.  No underflow: a tail of 1e-5000 is
# returned as such.
import mpmath as mp

mp.mp.dps = 60
EPS = mp.mpf(10) ** -58


def _gamma_series_p(a, y):
    # P(a, y) = y^a e^-y / Gamma(a + 1) * sum_k y^k / ((a+1)...(a+k))
    s, t, k = mp.mpf(1), mp.mpf(1), 0
    while True:
        k += 1
        t *= y / (a + k)
        s += t
        if t < s * EPS:
            break
    return mp.exp(a * mp.log(y) - y - mp.loggamma(a + 1)) * s


def _gamma_cf_q(a, y):
    # Legendre's continued fraction for Q(a, y), y > a + 1 (modified Lentz).
    tiny = mp.mpf(10) ** -300
    b = y + 1 - a
    c = 1 / tiny
    d = 1 / b
    h = d
    i = 0
    while True:
        i += 1
        an = -i * (i - a)
        b += 2
        d = an * d + b
        if abs(d) < tiny:
            d = tiny
        c = b + an / c
        if abs(c) < tiny:
            c = tiny
        d = 1 / d
        dl = d * c
        h *= dl
        if abs(dl - 1) < EPS:
            break
    return mp.exp(a * mp.log(y) - y - mp.loggamma(a)) * h


def gamma_tails(a, y):
    """Regularized P(a, y) and Q(a, y)."""
    a, y = mp.mpf(a), mp.mpf(y)
    if y <= 0:
        return mp.mpf(0), mp.mpf(1)
    if y < a + 1:
        p = _gamma_series_p(a, y)
        return p, 1 - p
    q = _gamma_cf_q(a, y)
    return 1 - q, q


def _beta_cf(a, b, x):
    tiny = mp.mpf(10) ** -300
    qab, qap, qam = a + b, a + 1, a - 1
    c = mp.mpf(1)
    d = 1 - qab * x / qap
    if abs(d) < tiny:
        d = tiny
    d = 1 / d
    h = d
    m = 0
    while True:
        m += 1
        m2 = 2 * m
        aa = m * (b - m) * x / ((qam + m2) * (a + m2))
        d = 1 + aa * d
        d = tiny if abs(d) < tiny else d
        c = 1 + aa / c
        c = tiny if abs(c) < tiny else c
        d = 1 / d
        h *= d * c
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))
        d = 1 + aa * d
        d = tiny if abs(d) < tiny else d
        c = 1 + aa / c
        c = tiny if abs(c) < tiny else c
        d = 1 / d
        dl = d * c
        h *= dl
        if abs(dl - 1) < EPS:
            return h


def _beta_front(a, b, x, y):
    # x^a y^b / (a B(a, b))
    return mp.exp(a * mp.log(x) + b * mp.log(y) + mp.loggamma(a + b) - mp.loggamma(a) - mp.loggamma(b)) / a


def beta_tails(a, b, x, y=None):
    """I_x(a, b) and its complement; y = 1 - x given exactly when it is the
    smaller of the two."""
    a, b, x = mp.mpf(a), mp.mpf(b), mp.mpf(x)
    y = 1 - x if y is None else mp.mpf(y)
    if x <= 0:
        return mp.mpf(0), mp.mpf(1)
    if y <= 0:
        return mp.mpf(1), mp.mpf(0)
    if x < (a + 1) / (a + b + 2):
        w = _beta_front(a, b, x, y) * _beta_cf(a, b, x)
        return w, 1 - w
    w = _beta_front(b, a, y, x) * _beta_cf(b, a, y)
    return 1 - w, w


def normal_tails(z):
    z = mp.mpf(z)
    return mp.ncdf(z), mp.ncdf(-z)


# ---- Poisson mixtures -------------------------------------------------------

def _logw(lam, i):
    return -lam + i * mp.log(lam) - mp.loggamma(i + 1)


def _mixture(lam, tails_at, logg_at, ratio):
    """sum_i w_i L(i) and sum_i w_i U(i) with w_i Poisson(lam), L(i) the lower
    central tail at index i (decreasing in i), U(i) = 1 - L(i), and
    L(i) - L(i + 1) = U(i + 1) - U(i) = g(i), g(i + 1) = g(i) ratio(i).
    Each sum is run in its stable direction from an end where the bound on
    the rest (Poisson mass times the largest central tail it can meet) is
    below 1e-66 of the sum's largest term, and stops where that bound on
    what it has not added is below 1e-66 of its sum or below 1e-400 (no
    double can hold what is left)."""
    lam = mp.mpf(lam)
    m = int(mp.floor(lam))
    wm = mp.exp(_logw(lam, m))
    Lm, Um = tails_at(m)
    small = mp.mpf(10) ** -66
    floor = mp.mpf(10) ** -400

    def w_above(k):  # Poisson mass above k, k >= lam
        return mp.exp(_logw(lam, k + 1)) / (1 - lam / (k + 2))

    def w_below(k):  # Poisson mass below k, k - 1 < lam
        if k <= 0:
            return mp.mpf(0)
        return mp.exp(_logw(lam, k - 1)) / (1 - (k - 1) / lam)

    step = max(4, int(mp.sqrt(lam)) + 1)
    # Lower tail: from hi downward.
    hi = m
    while True:
        hi += step
        if w_above(hi) < small * wm:
            break
    L, _ = tails_at(hi)
    g = mp.exp(logg_at(hi - 1))  # g(hi - 1) = L(hi - 1) - L(hi)
    L0, _ = tails_at(0)
    sumL = mp.mpf(0)
    i = hi
    while True:
        sumL += mp.exp(_logw(lam, i)) * L
        if i == 0:
            break
        if i < m and L0 * w_below(i) < max(small * sumL, floor):
            break
        L += g
        i -= 1
        if i > 0:
            g /= ratio(i - 1)
    # Upper tail: from lo upward.
    lo = m
    while lo > 0:
        lo = max(0, lo - step)
        _, Ulo = tails_at(lo)
        if Ulo * w_below(lo) < small * wm * Um:
            break
    _, U = tails_at(lo)
    g = mp.exp(logg_at(lo))
    sumU = mp.mpf(0)
    i = lo
    while True:
        sumU += mp.exp(_logw(lam, i)) * U
        if i > m and w_above(i) < max(small * sumU, floor):
            break
        U += g
        g *= ratio(i)
        i += 1
    return sumL, sumU


def chi_tails(x, df):
    return gamma_tails(mp.mpf(df) / 2, mp.mpf(x) / 2)


def chn_tails(x, df, ncp):
    x, df, ncp = mp.mpf(x), mp.mpf(df), mp.mpf(ncp)
    if ncp == 0:
        return chi_tails(x, df)
    if x == 0:
        return mp.mpf(0), mp.mpf(1)
    a0, y = df / 2, x / 2
    ly = mp.log(y)
    return _mixture(ncp / 2, lambda i: gamma_tails(a0 + i, y),
                    lambda i: (a0 + i) * ly - y - mp.loggamma(a0 + i + 1),
                    lambda i: y / (a0 + i + 1))


def _f_xy(f, dfn, dfd):
    f, dfn, dfd = mp.mpf(f), mp.mpf(dfn), mp.mpf(dfd)
    s = dfd + dfn * f
    return dfn * f / s, dfd / s


def f_tails(f, dfn, dfd):
    x, y = _f_xy(f, dfn, dfd)
    return beta_tails(mp.mpf(dfn) / 2, mp.mpf(dfd) / 2, x, y)


def fnc_tails(f, dfn, dfd, ncp):
    f, dfn, dfd, ncp = mp.mpf(f), mp.mpf(dfn), mp.mpf(dfd), mp.mpf(ncp)
    if ncp == 0:
        return f_tails(f, dfn, dfd)
    if f == 0:
        return mp.mpf(0), mp.mpf(1)
    x, y = _f_xy(f, dfn, dfd)
    a0, b = dfn / 2, dfd / 2
    lx, ly = mp.log(x), mp.log(y)
    return _mixture(ncp / 2, lambda i: beta_tails(a0 + i, b, x, y),
                    lambda i: (a0 + i) * lx + b * ly + mp.loggamma(a0 + i + b) - mp.loggamma(a0 + i + 1)
                    - mp.loggamma(b),
                    lambda i: x * (a0 + i + b) / (a0 + i + 1))


def t_tails(t, df):
    t, df = mp.mpf(t), mp.mpf(df)
    if t == 0:
        return mp.mpf(0.5), mp.mpf(0.5)
    tt = t * t
    xx, yy = df / (df + tt), tt / (df + tt)
    a, oma = beta_tails(df / 2, mp.mpf(0.5), xx, yy)
    if t < 0:
        return a / 2, oma + a / 2
    return oma + a / 2, a / 2


# ---- the routines' tails at their own arguments ----------------------------
# Each takes the routine's arguments after Q (a1..a4) and returns (P, Q).

def routine_tails(fn, a):
    if fn == "cdfchi":
        return chi_tails(a[0], a[1])
    if fn == "cdfchn":
        return chn_tails(a[0], a[1], a[2])
    if fn == "cdfbet":
        x, y = mp.mpf(a[0]), mp.mpf(a[1])
        # Of the pair, the smaller one is exact; the other is 1 minus it.
        return beta_tails(a[2], a[3], x, 1 - x) if x <= y else beta_tails(a[2], a[3], 1 - y, y)
    if fn == "cdfbin":
        s, xn, pr, ompr = [mp.mpf(v) for v in a]
        if s >= xn:
            return mp.mpf(1), mp.mpf(0)
        x, y = (pr, 1 - pr) if pr <= ompr else (1 - ompr, ompr)
        w, wc = beta_tails(s + 1, xn - s, x, y)
        return wc, w
    if fn == "cdfnbn":
        s, xn, pr, ompr = [mp.mpf(v) for v in a]
        x, y = (pr, 1 - pr) if pr <= ompr else (1 - ompr, ompr)
        return beta_tails(xn, s + 1, x, y)
    if fn == "cdff":
        return f_tails(a[0], a[1], a[2])
    if fn == "cdffnc":
        return fnc_tails(a[0], a[1], a[2], a[3])
    if fn == "cdfgam":
        return gamma_tails(a[1], mp.mpf(a[0]) * mp.mpf(a[2]))
    if fn == "cdfnor":
        return normal_tails((mp.mpf(a[0]) - mp.mpf(a[1])) / mp.mpf(a[2]))
    if fn == "cdfpoi":
        p, q = gamma_tails(mp.mpf(a[0]) + 1, a[1])
        return q, p
    if fn == "cdft":
        return t_tails(a[0], a[1])
    raise ValueError(fn)
