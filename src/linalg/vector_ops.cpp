// Vector members with a diagonal or identity matrix operand: in-place and
// new-vector products, quadratic and bilinear forms, and the masked identity
// forms.
#include <cstring>

#include "frame/common.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector.h"
#include "linalg/vector_kernels.h"

namespace {

const char* const S_VMM = "Vector-matrix multiplication";
const char* const S_QF  = "Quadratic form";

// The forms with a diagonal or identity matrix need a square matrix of n rows.
void _checkSquare(const cMatrix& M, uint32_t N_sz) {
	if (N_sz != M.row()) halt("qf", SYST_INVL_DIM_MSG, S_QF, N_sz, M.row());
	if (!M.isSquare()) halt("qf", SYST_INVL_DIM_MSG, S_QF, M.row(), M.col());
}

// The bilinear forms read y over n elements: a shorter y would be read past
// its end, so its size is checked as well.
void _checkY(uint32_t N_sz, const cVector& X_y) {
	if (N_sz != X_y.size()) halt("qf", SYST_INVL_DIM_MSG, S_QF, N_sz, X_y.size());
}

// The masked identity forms: a square matrix and equal sizes, else "ERR".
void _checkMasked(const cIdtMatrix& I, uint32_t N_sz, uint32_t N_y, uint32_t N_z) {
	if (!I.isSquare() || N_sz != N_y || N_sz != N_z || N_sz != I.row()) haltMsg("qf", "ERR");
}

} // namespace

// ---------------------------------------------------------------------------
// Products
// ---------------------------------------------------------------------------

cVector& cVector::operator*=(const cDiagMatrix& D) {
	_checkSize(S_VMM, "operator*=", D.row());
	double* a = _elems("operator*=");
	sseMulVec(a, D.get(), a, N_sz);
	return *this;
}

cVector& cVector::operator*=(const cIdtMatrix& I) {
	_checkSize(S_VMM, "operator*=", I.row());
	return *this;
}

cVector cVector::operator*(const cDiagMatrix& D) const {
	_checkSize(S_VMM, "operator*", D.row());
	const double* a = _elems("operator*");
	cVector       X_ret(N_sz);
	sseMulVec(a, D.get(), X_ret.Ra_data, N_sz);
	return X_ret;
}

cVector cVector::operator*(const cIdtMatrix&) const { return clone(); }

// ---------------------------------------------------------------------------
// Quadratic and bilinear forms
// ---------------------------------------------------------------------------

double cVector::qf(const cIdtMatrix& I) const {
	_checkSquare(I, N_sz);
	return sseDot(_elems("qf"), N_sz);
}

double cVector::qf(const cIdtMatrix& I, const cVector& X_y) const {
	_checkSquare(I, N_sz);
	_checkY(N_sz, X_y);
	return sseDot(_elems("qf"), N_sz, _elemsOf(X_y, "qf"));
}

double cVector::qf(const cDiagMatrix& D) const {
	_checkSquare(D, N_sz);
	const double* x = _elems("qf");
	return sseDot3(x, x, D.get(), N_sz);
}

double cVector::qf(const cDiagMatrix& D, const cVector& X_y) const {
	_checkSquare(D, N_sz);
	_checkY(N_sz, X_y);
	return sseDot3(_elems("qf"), D.get(), _elemsOf(X_y, "qf"), N_sz);
}

double cVector::qf(const cVector& X_y, const cIdtMatrix& I) const {
	_checkMasked(I, N_sz, X_y.N_sz, X_y.N_sz);
	return sseDotMask(_elems("qf"), _elemsOf(X_y, "qf"), N_sz);
}

double cVector::qf(const cVector& X_y, const cIdtMatrix& I, const cVector& X_z) const {
	_checkMasked(I, N_sz, X_y.N_sz, X_z.N_sz);
	return sseDotMask(_elems("qf"), _elemsOf(X_y, "qf"), N_sz, _elemsOf(X_z, "qf"));
}
