// Quadratic and bilinear forms of the vector kinds with a block-diagonal
// matrix B (one b x b block repeated r times, order n = b r).
#include <cstdlib>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrices/blk.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector.h"
#include "linalg/vector_kernels.h"

namespace {

void _checkDim(const char* S_func, const char* S_label, uint32_t N_want, uint32_t N_have) {
	if (N_want != N_have) halt(S_func, SYST_INVL_DIM_MSG, S_label, N_want, N_have);
}

// x'By for x and y of n elements.
double _blockForm(const double* x, const cBlkMatrix& B, const double* y) {
	uint32_t b = B.blockSize(), r = B.repeat(), n = B.row();
	double** Ra_blk = B.getRowArray();
	// A 1 x 1 block: B is its cell times the identity, the cell being the
	// sum of B's cells over r.
	if (r == n && n) return sseBsum(Ra_blk, b, r) / (double)r * sseDot(x, n, y);
	// x'B copy by copy into w, then w'y.
	double* w = (double*)_sseAlloc("qf", sizeof(double) * (size_t)n, "utils/vector", __LINE__);
	sseZero(w, n);
	for (uint32_t t = 0; t < r; t++) {
		size_t o = (size_t)t * b;
		for (uint32_t i = 0; i < b; i++)
			for (uint32_t j = 0; j < b; j++) w[o + j] += x[o + i] * Ra_blk[i][j];
	}
	double R_ret = sseDot(w, n, y);
	free(w);
	return R_ret;
}

cVector _colSums(const cBlkMatrix& B) {
	return cVector(sseBsumC(B.getRowArray(), B.blockSize(), B.col()), B.col());
}

} // namespace

// Both sizes are checked whatever the block size: a 1 x 1 block read with a
// vector of another length would give a number for a product that does not
// exist.
double cVector::qf(const cBlkMatrix& B) const {
	_checkSize("Quadratic form", "qf", B.row());
	const double* x = _elems("qf");
	return _blockForm(x, B, x);
}

double cVector::qf(const cBlkMatrix& B, const cVector& X_y) const {
	_checkSize("Quadratic form", "qf", B.row());
	_checkSize("Quadratic form", "qf", X_y.N_sz);
	return _blockForm(_elems("qf"), B, _elemsOf(X_y, "qf"));
}

double cUnitVector::qf(const cBlkMatrix& B) const {
	_checkDim("qf", "vector-block matrix QF", N_sz, B.row());
	return sseBsum(B.getRowArray(), B.blockSize(), B.repeat());
}

double cUnitVector::qf(const cBlkMatrix& B, const cVector& X_y) const {
	_checkDim("qf", "vector-block matrix QF #1", N_sz, B.row());
	_checkDim("qf", "vector-block matrix QF #2", B.col(), X_y.size());
	return _colSums(B).sum(X_y);
}

double cValVector::qf(const cBlkMatrix& B) const { return R_val * R_val * cUnitVector(N_sz).qf(B); }

double cValVector::qf(const cBlkMatrix& B, const cVector& X_y) const { return R_val * cUnitVector(N_sz).qf(B, X_y); }
