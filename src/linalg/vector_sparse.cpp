// Vector members with a sparse matrix operand: x'P, in place or as a new
// vector, and the quadratic form x'Px.
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "linalg/matrices/sps.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector.h"
#include "utils/sort.h"

namespace {
const char* const S_VMM = "Vector-matrix multiplication";
} // namespace

cVector& cVector::operator*=(const cSpsMatrix& P) {
	_checkSize(S_VMM, "operator*=", P.row());
	// x'P has P's column count; only a square P keeps the size.
	if (!P.isSquare()) halt("operator*=", SYST_INVL_DIM_MSG, S_VMM, P.row(), P.col());
	double* a = _elems("operator*=");
	double* t = sparseMpV(a, N_sz, P.values(), P.col(), P.rowEnds(), P.colIndices());
	if (N_sz) memcpy(a, t, sizeof(double) * N_sz);
	free(t);
	return *this;
}

cVector cVector::operator*(const cSpsMatrix& P) const {
	_checkSize(S_VMM, "operator*", P.row());
	return cVector(sparseMpV(_elems("operator*"), N_sz, P.values(), P.col(), P.rowEnds(), P.colIndices()), P.col());
}

double cVector::qf(const cSpsMatrix& P) const {
	_checkSize("Quadratic form", "qf", P.row());
	if (!P.isSquare()) halt("qf", SYST_INVL_DIM_MSG, "Quadratic form", P.row(), P.col());
	return quadFormP(_elems("qf"), N_sz, P.values(), P.col(), P.rowEnds(), P.colIndices());
}
