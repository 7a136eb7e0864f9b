#include "stat/variates.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "frame/common.h"
#include "utils/random.h"

namespace {

const double R_NaN = std::numeric_limits<double>::quiet_NaN();
// log(DBL_MAX): exp of anything larger overflows.
const double R_EXPMAX = DBL_MAX_EXP * 0.6931471805599453;

double (*X_uniformSource)() = nullptr;

// A uniform strictly inside (0, 1).  The generator returns 0 and 1 exactly
// for its extreme outputs; both make log(v) or log(u / (1 - u)) infinite
// below, which turns into an exact 0 or 1 Beta draw or an overflowing
// integer conversion in BTPE's tails.
double _openUniform() {
	for (;;) {
		double u = X_uniformSource ? X_uniformSource() : unifRand();
		if (u > 0.0 && u < 1.0) return u;
	}
}

// v = beta log(u1 / (1 - u1)) and w = scale e^v, capped at DBL_MAX.
void _betaVW(double u1, double R_beta, double R_scale, double& v, double& w) {
	v = R_beta * log(u1 / (1.0 - u1));
	if (v <= R_EXPMAX) {
		w = R_scale * exp(v);
		if (!std::isfinite(w)) w = DBL_MAX;
	} else
		w = DBL_MAX;
}

// Algorithm BC: the smaller shape s <= 1; w over s + w is the variate of
// the shape pair (l, s).
double _betaBC(double s, double l, bool B_aSmaller) {
	double alpha = s + l, beta = 1.0 / s, delta = 1.0 + l - s;
	double k1 = delta * (0.0138889 + 0.0416667 * s) / (l * beta - 0.777778);
	double k2 = 0.25 + (0.5 + 0.25 / delta) * s;
	double v = 0.0, w = 0.0;
	for (;;) {
		double u1 = _openUniform(), u2 = _openUniform(), z;
		if (u1 < 0.5) {
			double y = u1 * u2;
			z        = u1 * y;
			if (0.25 * u2 + z - y >= k1) continue;
		} else {
			z = u1 * u1 * u2;
			if (z <= 0.25) {
				_betaVW(u1, beta, l, v, w);
				break;
			}
			if (z >= k2) continue;
		}
		_betaVW(u1, beta, l, v, w);
		if (alpha * (log(alpha / (s + w)) + v) - 1.3862944 >= log(z)) break;
	}
	return B_aSmaller ? s / (s + w) : w / (s + w);
}

// Algorithm BB: both shapes above 1.
double _betaBB(double s, double l, bool B_aSmaller) {
	double alpha = s + l, beta = sqrt((alpha - 2.0) / (2.0 * s * l - alpha)), gamma = s + 1.0 / beta;
	double v, w, r, t = 0.0;
	do {
		double u1 = _openUniform(), u2 = _openUniform();
		_betaVW(u1, beta, s, v, w);
		double z  = u1 * u1 * u2;
		r         = gamma * v - 1.3862944;
		double t0 = s + r - w;
		if (t0 + 2.609438 >= 5.0 * z) break;
		t = log(z);
		if (t0 > t) break;
	} while (r + alpha * log(alpha / (l + w)) < t);
	return B_aSmaller ? w / (l + w) : l / (l + w);
}

// Inversion for n p < 30: walk up the probabilities from qn = q^n.
int _binomInversion(int n, double q, double r, double g) {
	double qn = pow(q, n);
	for (;;) {
		int    ix = 0;
		double f = qn, u = _openUniform();
		while (u >= f) {
			if (ix > 110) break;
			u -= f;
			ix++;
			f *= (g / ix - r);
		}
		if (u < f) return ix;
	}
}

// The four Stirling correction terms of log(k!) at k + 1 = z.
double _stirlingTerm(double z) {
	double z2 = z * z;
	return (13860. - (462. - (132. - (99. - 140. / z2) / z2) / z2) / z2) / z / 166320.;
}

// BTPE for n p >= 30, with p <= 0.5.
int _binomBTPE(int n, double p, double q, double r, double g) {
	double np = n * p, ffm = np + p;
	int    m = (int)ffm;
	double npq = np * q;
	double p1 = (int)(2.195 * sqrt(npq) - 4.6 * q) + 0.5;
	double xm = m + 0.5, xl = xm - p1, xr = xm + p1;
	double c   = 0.134 + 20.5 / (15.3 + m);
	double al  = (ffm - xl) / (ffm - xl * p);
	double xll = al * (1.0 + 0.5 * al);
	al         = (xr - ffm) / (xr * q);
	double xlr = al * (1.0 + 0.5 * al);
	double p2 = p1 * (1.0 + c + c), p3 = p2 + c / xll, p4 = p3 + c / xlr;
	for (;;) {
		double u = _openUniform() * p4, v = _openUniform();
		int    ix;
		if (u <= p1) return (int)(xm - p1 * v + u); // triangle
		if (u <= p2) {                             // parallelogram
			double x = xl + (u - p1) / c;
			v        = v * c + 1.0 - fabs(xm - x) / p1;
			if (v > 1.0 || v <= 0.0) continue;
			ix = (int)x;
		} else if (u > p3) { // right tail
			ix = (int)(xr - log(v) / xlr);
			if (ix > n) continue;
			v = v * (u - p3) * xlr;
		} else { // left tail
			ix = (int)(xl + log(v) / xll);
			if (ix < 0) continue;
			v = v * (u - p2) * xll;
		}
		int k = abs(ix - m);
		if (k <= 20 || k >= npq / 2 - 1) {
			// explicit evaluation of f(ix) / f(m)
			double f = 1.0;
			if (m < ix)
				for (int i = m + 1; i <= ix; i++) f *= (g / i - r);
			else if (m > ix)
				for (int i = ix + 1; i <= m; i++) f /= (g / i - r);
			if (v <= f) return ix;
			continue;
		}
		// squeeze with bounds on log f, then Stirling's formula; k is taken as
		// a double, since k^2 overflows 32 bits from k = 46,341 (tail draws
		// from n of about 5e8 on)
		double R_k   = k;
		double amaxp = (R_k / npq) * ((R_k * (R_k / 3. + 0.625) + 0.1666666666666) / npq + 0.5);
		double ynorm = -R_k * R_k / (2.0 * npq), alv = log(v);
		if (alv < ynorm - amaxp) return ix;
		if (alv > ynorm + amaxp) continue;
		double x1 = ix + 1, f1 = m + 1.0, z = n + 1.0 - m, w = n - ix + 1.0;
		double R_bound = xm * log(f1 / x1) + (n - m + 0.5) * log(z / w) + (ix - m) * log(w * p / (x1 * q)) +
		                 _stirlingTerm(f1) + _stirlingTerm(z) + _stirlingTerm(x1) + _stirlingTerm(w);
		if (alv <= R_bound) return ix;
	}
}

} // namespace

double unifRand() { return cTessirRandom::genReal(); }

void setVariateUniformForTesting(double (*X_src)()) { X_uniformSource = X_src; }

double rbeta(double R_a, double R_b) {
	if (std::isnan(R_a) || std::isnan(R_b) || R_a <= 0.0 || R_b <= 0.0 || (!std::isfinite(R_a) && !std::isfinite(R_b)))
		return R_NaN;
	if (!std::isfinite(R_a)) return 1.0;
	if (!std::isfinite(R_b)) return 0.0;
	double s = std::min(R_a, R_b), l = std::max(R_a, R_b);
	bool   B_aSmaller = R_a == s;
	return s <= 1.0 ? _betaBC(s, l, B_aSmaller) : _betaBB(s, l, B_aSmaller);
}

double genBinomial(double R_n, double R_p) {
	if (!std::isfinite(R_n) || R_n != floor(R_n + 0.5) || !std::isfinite(R_p) || R_n < 0 || R_p < 0.0 || R_p > 1.0)
		return R_NaN;
	if (R_n == 0.0 || R_p == 0.0) return 0.0;
	if (R_p == 1.0) return R_n;
	if (R_n >= 2147483647.0) haltMsg("genBinomial", "Too large nin");
	int    n = (int)R_n;
	double p = std::min(R_p, 1.0 - R_p), q = 1.0 - p, np = n * p, r = p / q, g = r * (n + 1);
	int    ix = np < 30.0 ? _binomInversion(n, q, r, g) : _binomBTPE(n, p, q, r, g);
	return R_p > 0.5 ? (double)(n - ix) : (double)ix;
}
