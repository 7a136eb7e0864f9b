/*
 * Orders plain values and small records through three-way comparators, sorts arrays of them
 * stably, and multiplies a row vector by a compressed sparse matrix. The real comparators funnel
 * into one sign function and the text ones into strcmp or one natural-order walk. Descending forms
 * swap their arguments, so a tie stays a tie in both directions. The sort sees elements only as
 * blocks of bytes and learns their order from the comparator alone. Nothing is kept between calls;
 * returned arrays belong to the caller.
 */
#include "utils/sort.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"

namespace {
// Sign of a difference taken in extended precision; anything that is neither
// positive nor negative (zero, NaN) is a tie.
int _sign(long double R_diff) {
	if (R_diff > 0) return 1;
	if (R_diff < 0) return -1;
	return 0;
}

// Infinities of the same sign subtract to NaN and so tie, as equal values should.
int _ascReal(double R_a, double R_b) {
	return _sign((long double)R_a - (long double)R_b);
}

// The packed record puts the double at offset 4, where it may be misaligned, so its bytes are
// copied out.
double _realSortVal(const void* P) {
	double R_val;
	memcpy(&R_val, (const char*)P + offsetof(RealSort, R_val), sizeof(double));
	return R_val;
}

int _clip(int N_val) {
	return (N_val > 0) - (N_val < 0);
}

// Digit runs where either starts with 0: compared left-aligned, digit by digit.
int _cmpLeftRun(const char* S_a, const char* S_b) {
	for (;; S_a++, S_b++) {
		bool B_a = isdigit((unsigned char)*S_a) != 0;
		bool B_b = isdigit((unsigned char)*S_b) != 0;
		// Both runs ended together without a difference; otherwise the one ending first is
		// smaller, so 01 precedes 012.
		if (!B_a && !B_b) return 0;
		if (!B_a) return -1;
		if (!B_b) return 1;
		if (*S_a < *S_b) return -1;
		if (*S_a > *S_b) return 1;
	}
}

// Digit runs without a leading 0: the longer run is the greater number; of
// runs of equal length the first differing digit decides.
int _cmpRightRun(const char* S_a, const char* S_b) {
	// Holds the first difference until the lengths are known: for 99 and 100 it becomes 1, yet the
	// left run ends first and -1 is returned.
	int N_first = 0;
	for (;; S_a++, S_b++) {
		bool B_a = isdigit((unsigned char)*S_a) != 0;
		bool B_b = isdigit((unsigned char)*S_b) != 0;
		if (!B_a && !B_b) return N_first;
		if (!B_a) return -1;
		if (!B_b) return 1;
		if (!N_first && *S_a != *S_b) N_first = *S_a < *S_b ? -1 : 1;
	}
}

int _natCompare(const char* S_a, const char* S_b, bool B_noCase) {
	for (;; S_a++, S_b++) {
		while (isspace((unsigned char)*S_a)) S_a++;
		while (isspace((unsigned char)*S_b)) S_b++;
		if (isdigit((unsigned char)*S_a) && isdigit((unsigned char)*S_b)) {
			int N_run = (*S_a == '0' || *S_b == '0') ? _cmpLeftRun(S_a, S_b) : _cmpRightRun(S_a, S_b);
			// Tied runs are identical, so the walk goes on through their digits one at a time.
			if (N_run) return N_run;
		}
		if (!*S_a && !*S_b) return 0;
		// Bytes from 0x80 up are negative here and sort before ASCII, even before the terminating
		// zero.
		signed char C_a = (signed char)(B_noCase ? toupper((unsigned char)*S_a) : *S_a);
		signed char C_b = (signed char)(B_noCase ? toupper((unsigned char)*S_b) : *S_b);
		if (C_a < C_b) return -1;
		if (C_a > C_b) return 1;
	}
}

// Both halves can share the buffer because each call copies its result back into P_a before
// returning. P_tmp must hold N_elem * N_size bytes.
void _mergeSort(char* P_a, char* P_tmp, size_t N_elem, size_t N_size, cmpFunc H_cmp) {
	if (N_elem < 2) return;
	size_t N_left = N_elem / 2;
	char*  P_mid  = P_a + N_left * N_size;
	_mergeSort(P_a, P_tmp, N_left, N_size, H_cmp);
	_mergeSort(P_mid, P_tmp, N_elem - N_left, N_size, H_cmp);
	// Merge through the buffer; taking from the left on ties keeps it stable.
	size_t i = 0, j = N_left, o = 0;
	while (i < N_left && j < N_elem) {
		char* P_src = H_cmp(P_a + j * N_size, P_a + i * N_size) < 0 ? P_a + (j++) * N_size : P_a + (i++) * N_size;
		memcpy(P_tmp + (o++) * N_size, P_src, N_size);
	}
	// At most one side still has elements, so one of these two copies moves zero bytes.
	memcpy(P_tmp + o * N_size, P_a + i * N_size, (N_left - i) * N_size);
	o += N_left - i;
	memcpy(P_tmp + o * N_size, P_a + j * N_size, (N_elem - j) * N_size);
	memcpy(P_a, P_tmp, N_elem * N_size);
}
} // namespace

int cmpRealAsc(const void* P_a, const void* P_b) {
	return _ascReal(*(const double*)P_a, *(const double*)P_b);
}
int cmpRealDesc(const void* P_a, const void* P_b) {
	return _ascReal(*(const double*)P_b, *(const double*)P_a);
}
int cmpRealAbsDesc(const void* P_a, const void* P_b) {
	return _ascReal(fabs(*(const double*)P_b), fabs(*(const double*)P_a));
}
int cmpRealSortAsc(const void* P_a, const void* P_b) {
	return _ascReal(_realSortVal(P_a), _realSortVal(P_b));
}
int cmpRealSortDesc(const void* P_a, const void* P_b) {
	return _ascReal(_realSortVal(P_b), _realSortVal(P_a));
}
int cmpRealSortAbsDesc(const void* P_a, const void* P_b) {
	return _ascReal(fabs(_realSortVal(P_b)), fabs(_realSortVal(P_a)));
}

int cmpStrSortAsc(const void* P_a, const void* P_b) {
	return _clip(strcmp(((const StrSort*)P_a)->S_val, ((const StrSort*)P_b)->S_val));
}
int cmpStrSortDesc(const void* P_a, const void* P_b) {
	return cmpStrSortAsc(P_b, P_a);
}
int cmpNatSortAsc(const void* P_a, const void* P_b) {
	return natCompare(((const StrSort*)P_a)->S_val, ((const StrSort*)P_b)->S_val);
}
int cmpNatSortDesc(const void* P_a, const void* P_b) {
	return cmpNatSortAsc(P_b, P_a);
}
int cmpKeySortAsc(const void* P_a, const void* P_b) {
	uint32_t N_a = ((const KeySort*)P_a)->N_key, N_b = ((const KeySort*)P_b)->N_key;
	// Subtracting would wrap: 0 - 3000000000 gives 1294967296, a positive result for the smaller
	// key.
	return (N_a > N_b) - (N_a < N_b);
}
int cmpKeySortDesc(const void* P_a, const void* P_b) {
	return cmpKeySortAsc(P_b, P_a);
}

int natCompare(const char* S_a, const char* S_b) {
	return _natCompare(S_a, S_b, false);
}
int natCompareNoCase(const char* S_a, const char* S_b) {
	return _natCompare(S_a, S_b, true);
}

void stableSort(void* P_base, size_t N_elem, size_t N_size, cmpFunc H_cmp) {
	if (N_elem < 2 || N_size == 0) return;
	char* P_tmp = (char*)malloc(_checkedBytes("stableSort", N_elem, N_size));
	if (!P_tmp) halt("stableSort", FAIL_MEMALLOC_W_PROC, (long long)(N_elem * N_size));
	_mergeSort((char*)P_base, P_tmp, N_elem, N_size, H_cmp);
	free(P_tmp);
}

RealSort* buildRealSort(const double* Ra_val, size_t N_val, size_t* Np_kept) {
	size_t N_bytes = _checkedBytes("buildRealSort", N_val, sizeof(RealSort));
	errno          = 0;
	// malloc(0) may return null, so one byte is requested to keep null meaning failure.
	RealSort* Xa_ret = (RealSort*)malloc(N_bytes ? N_bytes : 1);
	if (!Xa_ret)
		halt("buildRealSort", FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, "utils/sort", __LINE__,
			strerror(errno ? errno : ENOMEM));
	size_t N_out = 0;
	for (size_t i = 0; i < N_val; i++) {
		// Values 1.5, -9, 2 give the records (0, 1.5) and (2, 2) and a count of 2. Without Np_kept
		// the -9 stays, as the caller could not learn the shorter length.
		if (Np_kept && Ra_val[i] == -9.0) continue;
		Xa_ret[N_out].N_idx = (int32_t)i;
		Xa_ret[N_out].R_val = Ra_val[i];
		N_out++;
	}
	if (Np_kept) *Np_kept = N_out;
	return Xa_ret;
}

double* sparseMpV(const double* Ra_x, size_t N_row, const double* Ra_val, size_t N_col, const uint32_t* Na_rowEnd,
	const uint32_t* Na_colIdx, const double* Ra_mask) {
	double* Ra_ret = _sseEmptyVec(N_col);
	size_t  N_from = 0;
	for (size_t r = 0; r < N_row; r++) {
		size_t N_end = Na_rowEnd[r];
		// NaN != 0 holds, so a NaN mask lane keeps its row.
		if (!Ra_mask || Ra_mask[r] != 0.0)
			for (size_t e = N_from; e < N_end; e++) {
				if (Na_colIdx[e] >= N_col)
					haltMsg("sparseMpV", "SYSERR : Column index [%u] of a sparse matrix exceeds its [%zu] columns",
						Na_colIdx[e], N_col);
				Ra_ret[Na_colIdx[e]] += Ra_x[r] * Ra_val[e];
			}
		// Advances for masked rows too, or the next row would start at the skipped row's entries.
		// Row ends 2, 3 give row 0 entries 0 and 1, and row 1 entry 2.
		N_from = N_end;
	}
	return Ra_ret;
}
