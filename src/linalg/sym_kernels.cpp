// Products with a lower-triangle symmetric operand that never expand the
// triangle: each stored cell S(i, j), j < i, serves both S(i, j) and S(j, i).
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"
#include "linalg/sse_lanes.h"
#include "linalg/vector_kernels.h"

using namespace sseLane;

namespace {
const char* S_UNIT = "utils/matrices/sym";

// out = S * v over the triangle; out must hold n zeros on entry.  Row i adds
// its two-lane dot product with v[0..i) to out[i] and S(i, j) * v[i] to
// out[j]; the odd last pair cell one by one; then the diagonal.  With a mask,
// left-out rows are skipped and products of left-out columns dropped.
template <bool B_MASK>
void _vpsTraverse(const double* v, double** S, uint32_t n, const double* mask, double* out) {
	for (uint32_t i = 0; i < n; i++) {
		if (B_MASK && !sseLaneKept(mask, i)) continue;
		const double* s  = S[i];
		uint32_t      e  = i & ~1u;
		__m128d       vi = set1(v[i]), acc = zero();
		for (uint32_t j = 0; j < e; j += 2) {
			__m128d sj = ld(s + j);
			__m128d p  = _mm_mul_pd(sj, ld(v + j));
			__m128d q  = _mm_mul_pd(sj, vi);
			if (B_MASK) {
				__m128d m = ld(mask + j);
				p         = _mm_and_pd(p, m);
				q         = _mm_and_pd(q, m);
			}
			acc = _mm_add_pd(acc, p);
			st(out + j, _mm_add_pd(ld(out + j), q));
		}
		double R_sum = hsum(acc);
		if (e < i && (!B_MASK || sseLaneKept(mask, e))) {
			R_sum += s[e] * v[e];
			out[e] += s[e] * v[i];
		}
		out[i] += R_sum;
		out[i] += s[i] * v[i];
	}
}

void _vps(const double* v, double** S, uint32_t n, const double* mask, double* out) {
	if (mask)
		_vpsTraverse<true>(v, S, n, mask, out);
	else
		_vpsTraverse<false>(v, S, n, nullptr, out);
}

double* _work(const char* S_func, uint32_t n) {
	return (double*)_sseAlloc(S_func, _checkedBytes(S_func, n, sizeof(double)), S_UNIT, __LINE__);
}
} // namespace

void sseSymRow(double** S, uint32_t n, uint32_t i, double* Ra_row) {
	memcpy(Ra_row, S[i], sizeof(double) * (i + 1));
	for (uint32_t j = i + 1; j < n; j++) Ra_row[j] = S[j][i];
}

double* sseVpS(const double* v, uint32_t nv, double** S, uint32_t n, const double* mask, double* out) {
	if (nv != n)
		haltMsg("sseVpS", "Vector size[%d] is not match to the size of symmetric matrix[%d]", (int)nv, (int)n);
	if (out)
		sseZero(out, n);
	else
		out = _sseEmptyVec(n);
	_vps(v, S, n, mask, out);
	return out;
}

double* sseVpS(const double* v, uint32_t n, double** S, const double* mask) {
	return sseVpS(v, n, S, n, mask, nullptr);
}

double* sseVpS(const double* v, double** S, uint32_t n, uint32_t k, double* out) {
	if (k > n) haltMsg("sseVpS", "Bound [%d] exceeds the size of symmetric matrix[%d]", (int)k, (int)n);
	if (out)
		sseZero(out, n);
	else
		out = _sseEmptyVec(n);
	// Row i holds S(i, j) for j <= i: the cells of columns below k count for
	// out[i]; when i itself is below k, the row is also column i of S and
	// adds S(j, i) v[i] to every out[j] above it.
	for (uint32_t i = 0; i < n; i++) {
		const double* s     = S[i];
		uint32_t      N_lim = i < k ? i : k;
		double        R_sum = 0.0;
		for (uint32_t j = 0; j < N_lim; j++) R_sum += s[j] * v[j];
		if (i < k) {
			for (uint32_t j = 0; j < i; j++) out[j] += s[j] * v[i];
			R_sum += s[i] * v[i];
		}
		out[i] += R_sum;
	}
	return out;
}

double** sseSsubsetRect(double** S, uint32_t n, const char* mask, char key, uint32_t m) {
	uint32_t N_sel = 0;
	for (uint32_t i = 0; i < n; i++) N_sel += mask[i] == key;
	if (N_sel != m)
		haltMsg("sseSsubsetRect", "Invalid subset making, desired [%d] but subsetted [%d]", (int)m, (int)N_sel);
	double** Ra_ret = _sseSymMat(m);
	for (uint32_t j = 0, p = 0; j < n; j++) {
		if (mask[j] != key) continue;
		for (uint32_t l = 0, q = 0; l <= j; l++)
			if (mask[l] == key) Ra_ret[p][q++] = S[j][l];
		p++;
	}
	return Ra_ret;
}

void _sseSpSrow(double** S, uint32_t n, double** T, uint32_t i, double* Ra_work, double* Ra_out) {
	sseSymRow(S, n, i, Ra_work);
	sseZero(Ra_out, n);
	_vps(Ra_work, T, n, nullptr, Ra_out);
}

double** sseSpS(double** S, uint32_t n, double** T, uint32_t m) {
	if (n != m) halt("sseSpS", SYST_INVL_DIM_MSG, "matrix multiplication", n, m);
	double*  Ra_work = _work("sseSpS", n);
	double** Ra_ret  = _sseEmptyMatrix(n, n);
	for (uint32_t i = 0; i < n; i++) _sseSpSrow(S, n, T, i, Ra_work, Ra_ret[i]);
	free(Ra_work);
	return Ra_ret;
}

double** sseSpS(double** S, uint32_t n) {
	double*  Ra_work = _work("sseSpS", n);
	double*  Ra_row  = _work("sseSpS", n);
	double** Ra_ret  = _sseEmptySymMat(n);
	for (uint32_t i = 0; i < n; i++) {
		_sseSpSrow(S, n, S, i, Ra_work, Ra_row);
		memcpy(Ra_ret[i], Ra_row, sizeof(double) * (i + 1));
	}
	free(Ra_work);
	free(Ra_row);
	return Ra_ret;
}

double** sseMpS(double** M, uint32_t r, uint32_t c, double** S, uint32_t n) {
	if (c != n)
		haltMsg("sseMpS", "Column size of first matrix [%d] is not match with dimension of second symmetric matrix [%d]",
		        (int)c, (int)n);
	double** Ra_ret = _sseEmptyMatrix(r, n);
	for (uint32_t i = 0; i < r; i++) _vps(M[i], S, n, nullptr, Ra_ret[i]);
	return Ra_ret;
}

double** sseSpM(double** S, uint32_t n, double** M, uint32_t r, uint32_t c) {
	if (n != r)
		haltMsg("sseSpM", "Row size of second matrix [%d] is not match with dimension of first symmetric matrix [%d]",
		        (int)r, (int)n);
	double** Ra_ret = _sseEmptyMatrix(n, c);
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t j = 0; j < i; j++) {
			axpy(Ra_ret[i], M[j], S[i][j], c);
			axpy(Ra_ret[j], M[i], S[i][j], c);
		}
		axpy(Ra_ret[i], M[i], S[i][i], c);
	}
	return Ra_ret;
}

double** sseSpMt(double** S, uint32_t n, double** M, uint32_t r, uint32_t c) {
	if (n != c) halt("sseSpMt", SYST_INVL_DIM_MSG, "matrix multiplication", n, c);
	double*  Ra_work = _work("sseSpMt", n);
	double** Ra_ret  = _sseEmptyMatrix(n, r);
	for (uint32_t i = 0; i < n; i++) {
		sseSymRow(S, n, i, Ra_work);
		for (uint32_t j = 0; j < r; j++) Ra_ret[i][j] = dot(Ra_work, M[j], n);
	}
	free(Ra_work);
	return Ra_ret;
}

double** sym_sseMS(double** M, uint32_t r, uint32_t c, double** S, uint32_t n) {
	if (r != c) haltMsg("sym_sseMS", "First matrix must be square, but dimension is [%d*%d]", (int)r, (int)c);
	if (c != n)
		haltMsg("sym_sseMS",
		        "Column size of first matrix [%d] is not match with dimension of second symmetric matrix [%d]", (int)c,
		        (int)n);
	double*  Ra_row = _work("sym_sseMS", n);
	double** Ra_ret = _sseEmptySymMat(r);
	for (uint32_t i = 0; i < r; i++) {
		sseZero(Ra_row, n);
		_vps(M[i], S, n, nullptr, Ra_row);
		memcpy(Ra_ret[i], Ra_row, sizeof(double) * (i + 1));
	}
	free(Ra_row);
	return Ra_ret;
}

double** sym_sseMSMt(double** M, uint32_t r, uint32_t c, double** S, uint32_t n) {
	if (c != n)
		haltMsg("sseVpS", "Vector size[%d] is not match to the size of symmetric matrix[%d]", (int)c, (int)n);
	double*  Ra_q   = _work("sym_sseMSMt", n);
	double** Ra_ret = _sseEmptySymMat(r);
	for (uint32_t i = 0; i < r; i++) {
		sseVpS(M[i], c, S, n, nullptr, Ra_q);
		for (uint32_t j = 0; j <= i; j++) Ra_ret[i][j] = dot(Ra_q, M[j], n);
	}
	free(Ra_q);
	return Ra_ret;
}

double** sseSSS(double** S, uint32_t n, double** T, uint32_t m) {
	double** Ra_x = sseSpS(S, n, T, m);
	// X is read through its lower triangle only.
	double** Ra_ret = sseSpS(Ra_x, n, S, n);
	deallocMatrix(Ra_x, n, true);
	return Ra_ret;
}
