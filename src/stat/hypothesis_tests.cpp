// Statistical tests (see stat.h).
#include "stat/hypothesis_tests.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "frame/common.h"
#include "stat/dcdflib.h"

// ---------------------------------------------------------------------------
// Chi-square tail probability
// ---------------------------------------------------------------------------

double chisqPval(double x, double df, const double* pnonc, int N_unused) {
	(void)N_unused;
	if (std::isnan(x) || std::isnan(df)) return std::numeric_limits<double>::quiet_NaN();
	// DBL_MAX is the largest finite double, so only +infinity passes this test, and its upper tail
	// is 0. Minus infinity goes on to the routine as an ordinary negative x.
	if (x > DBL_MAX) return 0.0;
	// Work on copies: the routines below take their arguments by address.
	double  X = x, DF = df, P = 0.0, Q = 0.0, bound = 0.0;
	int32_t which = 1, status = 0;
	if (pnonc != nullptr) {
		double NC = *pnonc;
		cdfchn(&which, &P, &Q, &X, &DF, &NC, &status, &bound);
	} else {
		cdfchi(&which, &P, &Q, &X, &DF, &status, &bound);
	}
	// A refused argument gives 1, a NaN one (left NaN in Q) NaN.
	return (status != 0 && !std::isnan(Q)) ? 1.0 : Q;
}

void lrtPval(double L0, double L1, double* R_stat, double* R_pval, double df) {
	// Twice the gain in log-likelihood: L0 = -105 and L1 = -102 give (-3) * (-2) = 6. When L1 is
	// below L0 the statistic is negative, the chi-square routine refuses it and the p-value
	// becomes 1, while R_stat still receives the negative value.
	double R_s = (L0 - L1) * (-2.0);
	double R_p;
	if (std::isnan(R_s) || std::isnan(df)) {
		R_p = std::numeric_limits<double>::quiet_NaN();
	} else if (R_s > DBL_MAX) {
		R_p = 0.0;
	} else {
		double  X = R_s, DF = df, P = 0.0, Q = 0.0, bound = 0.0;
		int32_t which = 1, status = 0;
		cdfchi(&which, &P, &Q, &X, &DF, &status, &bound);
		R_p = (status == 0) ? Q : 1.0;
	}
	if (R_stat != nullptr) *R_stat = R_s;
	if (R_pval != nullptr) *R_pval = R_p;
}

// ---------------------------------------------------------------------------
// Fisher's exact test
// ---------------------------------------------------------------------------

double lanczosLogGamma(double z) {
	// Lanczos series for log Gamma(z). Working with the logarithm lets factorials far beyond the
	// range of a double be combined by adding and subtracting. z must be positive, because the
	// first term divides by it; _lnfact passes 3 or more.
	double x = 0.9999999999995183 + 676.5203681218835 / z - 1259.139216722289 / (z + 1) +
	           771.3234287757674 / (z + 2) - 176.6150291498386 / (z + 3) + 12.50734324009056 / (z + 4) -
	           0.1385710331296526 / (z + 5) + 9.934937113930748e-6 / (z + 6) + 1.659470187408462e-7 / (z + 7);
	return std::log(x) - 5.581061466795328 - z + (z - 0.5) * std::log(z + 6.5);
}

namespace {

// 0! and 1! both have logarithm 0, returned exactly here without the series. Other values go
// through Gamma(k + 1), so k = 5 gives log 120.
double _lnfact(int64_t k) { return k <= 1 ? 0.0 : lanczosLogGamma((double)k + 1.0); }
double _lnbico(int64_t n, int64_t k) { return _lnfact(n) - _lnfact(k) - _lnfact(n - k); }

// State of the hypergeometric recurrence between calls.  It is kept per
// thread so that two threads testing tables never mix their states.
struct HyperState {
	// R_prob belongs to cell value N_k and to the three totals stored beside it; the recurrence is
	// valid only while all five stay in step.
	int64_t N_k, N_row1, N_col1, N_n;
	double  R_prob;
};
thread_local HyperState X_hyper = {0, 0, 0, 0, 0.0};

// P(first cell = k) for the table set up by the last call with non-zero
// totals; neighbours of the previous k come from the ratio recurrence, every
// multiple of 10 and every jump afresh from log-factorials.
double _hyperProb(int64_t k, int64_t row1, int64_t col1, int64_t n) {
	HyperState& H = X_hyper;
	// Non-zero totals mean a new table: they are stored and the probability is computed afresh
	// below. Three zeros mean "same table as before", which is how _fisherTail walks along k.
	if (row1 != 0 || col1 != 0 || n != 0) {
		H.N_row1 = row1;
		H.N_col1 = col1;
		H.N_n    = n;
	} else if (k % 10 != 0) {
		int64_t s = H.N_k;
		int64_t r = H.N_row1, c = H.N_col1, N = H.N_n;
		if (k == s + 1) {
			// Ratio p(s+1) / p(s) of the hypergeometric distribution. With r = c = 4 and N = 8,
			// the step from 2 to 3 multiplies by (2/3) * (2/3) = 4/9, taking 36/70 to 16/70.
			H.R_prob *= ((double)(r - s) / (double)k) * ((double)(c - s) / (double)(k + N - r - c));
			H.N_k = k;
			return H.R_prob;
		}
		if (k == s - 1) {
			// The inverse ratio, for the scan that comes down from the largest cell value.
			H.R_prob *= ((double)s / (double)(r - k)) * ((double)(s + N - r - c) / (double)(c - k));
			H.N_k = k;
			return H.R_prob;
		}
	}
	H.N_k    = k;
	H.R_prob = std::exp(_lnbico(H.N_row1, k) + _lnbico(H.N_n - H.N_row1, H.N_col1 - k) - _lnbico(H.N_n, H.N_col1));
	return H.R_prob;
}

// Sum of p(k) over k = from, from + dir, ... while p(k) is clearly below the
// observed probability; the first k that is not also counts when it ties.
double _fisherTail(int64_t from, int64_t dir, double prob) {
	double s = 0.0;
	// No upper limit on k is tested: the scan ends because it reaches a cell value whose
	// probability is not clearly below prob, at the latest the observed cell. The two factors
	// around 1 absorb rounding, so that equally likely tables count as ties.
	for (int64_t k = from;; k += dir) {
		double p = _hyperProb(k, 0, 0, 0);
		if (p < 0.99999999 * prob) {
			s += p;
			continue;
		}
		if (p < 1.00000001 * prob) s += p;
		return s;
	}
}

} // namespace

double fisher(int32_t a, int32_t b, int32_t c, int32_t d) {
	X_hyper = HyperState{0, 0, 0, 0, 0.0};
	if (b < 0 || a < 0 || d < 0 || c < 0) {
		logPrint(1, "fisher", "Invalid cell value for Fisher's exact test [%d,%d ; %d,%d]!\n", a, b, c, d);
		logClose();
		exit(1);
	}
	int64_t row1 = (int64_t)a + b, col1 = (int64_t)a + c;
	int64_t n    = (int64_t)a + b + c + d;
	// With the margins fixed, the first cell can only run from kmin to kmax. For [3 1 ; 1 3] that
	// is 0 to 4.
	int64_t kmax = row1 < col1 ? row1 : col1;
	int64_t kmin = row1 + col1 - n > 0 ? row1 + col1 - n : 0;
	// The margins allow a single table, so it has probability 1 and there is nothing to scan.
	if (kmin == kmax) return 1.0;
	// This call must come before the two scans, since it stores the totals they rely on. For [3 1
	// ; 1 3] prob is 16/70, each scan adds 1/70 + 16/70, and the result is 34/70, about 0.486.
	double prob   = _hyperProb(a, row1, col1, n);
	double sleft  = _fisherTail(kmin, +1, prob);
	double sright = _fisherTail(kmax, -1, prob);
	double p      = sleft + sright;
	// When the observed cell is the most likely one, both scans count it and the sum passes 1. For
	// [1 1 ; 1 1] each side gives 5/6, so 10/6 is cut to 1.
	return p > 1.0 ? 1.0 : p;
}

// ---------------------------------------------------------------------------
// 2x2 chi-square
// ---------------------------------------------------------------------------

namespace {

// Expected counts of the four cells; the products of the totals are exact.
void _expected2x2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double Ra_e[4]) {
	uint64_t row1 = (uint64_t)a + b, row2 = (uint64_t)c + d;
	uint64_t col1 = (uint64_t)a + c, col2 = (uint64_t)b + d;
	double   n    = (double)(row1 + row2);
	// Each total can need 33 bits, so a product can need 66 and would overflow 64-bit arithmetic;
	// hence the 128-bit intermediate.
	Ra_e[0]       = (double)((unsigned __int128)col1 * row1) / n;
	Ra_e[1]       = (double)((unsigned __int128)row1 * col2) / n;
	Ra_e[2]       = (double)((unsigned __int128)col1 * row2) / n;
	Ra_e[3]       = (double)((unsigned __int128)row2 * col2) / n;
}

bool _anyExpectedBelow5(const double Ra_e[4]) {
	for (int i = 0; i < 4; i++)
		if (Ra_e[i] < 5.0) return true;
	return false;
}

double _statistic2x2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool yates, const double Ra_e[4]) {
	const double Ra_o[4] = {(double)a, (double)b, (double)c, (double)d};
	double       y       = yates ? 0.5 : 0.0;
	double       s       = 0.0;
	for (int i = 0; i < 4; i++) {
		// The Yates correction takes 0.5 off each deviation. For [30 20 ; 20 30] every expected
		// count is 25: without it the sum is 4 * 25/25 = 4, with it 4 * 20.25/25 = 3.24.
		double v = std::fabs(Ra_o[i] - Ra_e[i]) - y;
		s += v * v / Ra_e[i];
	}
	return s;
}

} // namespace

double chisq2x2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool yates, int32_t* usedFisher) {
	double Ra_e[4];
	_expected2x2(a, b, c, d, Ra_e);
	if (_anyExpectedBelow5(Ra_e)) {
		*usedFisher = 1;
		return fisher((int32_t)a, (int32_t)b, (int32_t)c, (int32_t)d);
	}
	*usedFisher = 0;
	return _statistic2x2(a, b, c, d, yates, Ra_e);
}

double chisq2x2Pval(uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool yates) {
	int32_t B_fisher;
	double  R_v = chisq2x2(a, b, c, d, yates, &B_fisher);
	// The flag decides what R_v is: already a p-value from Fisher's test, or a statistic that
	// still needs its one-df tail.
	return B_fisher ? R_v : chisqPval(R_v, 1.0);
}

// ---------------------------------------------------------------------------
// Kolmogorov-Smirnov and rank-sum tests
// ---------------------------------------------------------------------------

int32_t roundHalfEven(double x) {
	if (x >= 0) {
		int32_t i = (int32_t)(x + 0.5);
		// Equality holds only when x lies exactly halfway between integers; an odd result then
		// steps back to the even neighbour. So 2.5 goes to 3 and back to 2, while 3.5 gives 4 and
		// stays.
		if (x + 0.5 == (double)i && (i & 1)) i--;
		return i;
	}
	int32_t i = (int32_t)(x - 0.5);
	if (x - 0.5 == (double)i && (i & 1)) i++;
	return i;
}

double kolmogorovProb(double z) {
	const double fj[4] = {-2, -8, -18, -32};
	double       u     = std::fabs(z);
	if (u < 0.2) return 1.0;
	// For small z the alternating series below converges slowly, so this range uses the
	// transformed series in 1/z^2, whose exponents stand in the ratio 1 : 9 : 25 and die out
	// quickly.
	if (u < 0.755) {
		double v = 1.0 / (u * u);
		return 1 - 2.50662827 *
		               (std::exp(-1.2337005501361697 * v) + std::exp(-11.103304951225528 * v) +
		                std::exp(-30.842513753404244 * v)) /
		               u;
	}
	if (u < 6.8116) {
		double  r[4] = {0, 0, 0, 0};
		double  v    = u * u;
		// Fewer terms are needed as z grows: z = 1 takes 3 terms and z = 2 takes 2. At z = 6 the
		// quotient 0.5 rounds to 0, which is why at least one term is forced. Terms not computed
		// stay 0 in the sum.
		int32_t maxj = roundHalfEven(3.0 / u);
		if (maxj < 1) maxj = 1;
		for (int32_t j = 0; j < maxj && j < 4; j++) r[j] = std::exp(fj[j] * v);
		return 2 * (r[0] - r[1] + r[2] - r[3]);
	}
	return 0.0;
}

double kstest(int32_t na, const double* a, int32_t nb, const double* b) {
	if (a == nullptr || b == nullptr || na <= 2 || nb <= 2) {
		logPrint(1, "kstest", "KolmogorovTest :: Sets must have more than 2 points");
		return -1;
	}
	int32_t ia = 0, ib = 0;
	double  d = 0, dmax = 0, sa = 1.0 / na, sb = 1.0 / nb;
	bool    B_stop = false;
	// A merge of the two sorted samples; d is the distribution function of b minus that of a at
	// the current point. Each normal step consumes at least one value, so na + nb steps are
	// enough.
	for (int64_t step = 0; step < (int64_t)na + nb && !B_stop; step++) {
		if (a[ia] < b[ib]) {
			d -= sa;
			B_stop = ++ia == na;
		} else if (a[ia] > b[ib]) {
			d += sb;
			B_stop = ++ib == nb;
		} else {
			// A value present in both samples makes both functions jump at once, so whole runs of
			// it are consumed before d is compared; measuring halfway would report a gap that does
			// not exist.
			double x = a[ia];
			while (ia < na && a[ia] == x) {
				d -= sa;
				ia++;
			}
			while (ib < nb && b[ib] == x) {
				d += sb;
				ib++;
			}
			B_stop = ia == na || ib == nb;
		}
		if (!B_stop) dmax = std::fmax(dmax, std::fabs(d));
	}
	// Reached when steps pass without moving either index, for example when a[ia] is NaN and so
	// equals nothing, not even itself.
	if (!B_stop) {
		logPrint(1, "kstest", "ERROR!\n");
		logClose();
		exit(1);
	}
	// Once one sample is used up, the remaining values of the other only bring d back towards 0,
	// so the gap at the stop is the last candidate. The scaling below turns a gap of 0.5 with 10
	// points each into 0.5 * sqrt(5) = 1.118.
	dmax        = std::fmax(dmax, std::fabs(d));
	double z    = dmax * std::sqrt((double)na * nb / ((double)na + nb));
	double prob = kolmogorovProb(z);
	printf(" Kolmogorov Probability = %g, Max Dist = %g\n", prob, dmax);
	return prob;
}

int compareDoubles(const void* a, const void* b) {
	double x = *(const double*)a, y = *(const double*)b;
	if (x > y) return 1;
	if (x < y) return -1;
	return 0;
}

namespace {
struct RankRecord {
	double  R_value; // first: compareDoubles sorts on it
	double  R_rank;
	int32_t N_sample;
};
// Limits the number of tie groups, not of tied values, and is also the size of the array that
// ranksum allocates for them.
const int32_t N_MAXTIES = 65536;

void* _rankAlloc(size_t N_bytes, int N_line) {
	void* p = malloc(N_bytes);
	if (p == nullptr) halt("ranksum", FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, "stat", N_line, strerror(errno));
	return p;
}

// Assigns mid-ranks to runs of equal values; returns the number of tie groups.
int32_t _assignRanks(RankRecord* Xa, int64_t N, int32_t* Na_ties) {
	// Xa must already be sorted by value, since only neighbours are compared.
	int32_t N_ties = 0;
	for (int64_t i = 0; i < N;) {
		int64_t j = i;
		while (j + 1 < N && Xa[j + 1].R_value == Xa[i].R_value) j++;
		int64_t h = j - i;
		if (h >= 1) {
			if (N_ties >= N_MAXTIES) {
				printf("Too many ties!");
				logClose();
				exit(1);
			}
			Na_ties[N_ties++] = (int32_t)(h + 1);
		}
		// The mean of ranks i + 1 to j + 1. In 1, 2, 2, 3 the pair has i = 1 and h = 1, so both
		// get rank 2.5.
		for (int64_t k = i; k <= j; k++) Xa[k].R_rank = (double)(i + 1) + (double)h / 2.0;
		i = j + 1;
	}
	return N_ties;
}
} // namespace

double ranksum(int32_t nx, const double* x, int32_t ny, const double* y) {
	int64_t     N   = (int64_t)nx + ny;
	RankRecord* Xa  = (RankRecord*)_rankAlloc(sizeof(RankRecord) * (size_t)N, __LINE__);
	int32_t*    Nat = (int32_t*)_rankAlloc(sizeof(int32_t) * N_MAXTIES, __LINE__);
	for (int32_t i = 0; i < nx; i++) Xa[i] = RankRecord{x[i], 0.0, 0};
	for (int32_t i = 0; i < ny; i++) Xa[nx + i] = RankRecord{y[i], 0.0, 1};
	qsort(Xa, (size_t)N, sizeof(RankRecord), compareDoubles);
	int32_t N_ties = _assignRanks(Xa, N, Nat);

	double W = 0.0, T = 0.0;
	for (int64_t i = 0; i < N; i++)
		if (Xa[i].N_sample == 0) W += Xa[i].R_rank;
	for (int32_t i = 0; i < N_ties; i++) {
		double t = Nat[i];
		// Each group of t equal values adds t^3 - t, so a pair adds 6; the total lowers the
		// variance below.
		T += t * (t * t - 1);
	}
	double Nd   = (double)N;
	double mean = nx * (Nd + 1) / 2;
	double var  = (double)nx * ny / 12 * (Nd + 1 - T / (Nd * (Nd - 1)));
	// Continuity correction of half a rank towards the mean. With three x values all below three y
	// values, W = 6, mean = 10.5 and var = 5.25, so z = (6.5 - 10.5) / 2.291 = -1.746.
	double c    = (W - mean > 0) ? -0.5 : 0.5;
	double z    = (W + c - mean) / std::sqrt(var);
	double P, Q;
	cumnor(&z, &P, &Q);
	free(Xa);
	free(Nat);
	return 2 * (P < Q ? P : Q);
}
