// The reports of the symmetric inverses and of the Cholesky factor.
#include "analyses/solvers.h"

#include "frame/common.h"
#include "frame/timer.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrices/sym_inv.h"
#include "linalg/matrix_export.h"

namespace {

struct InverseForm {
	const char* S_func;    // the inversion, as its lines name it
	const char* S_lu;      // its LU decomposition
	bool        B_lower;   // read from the lower triangle
};

const InverseForm X_FULL  = {"invSymMat", "symLUdecomp", false};
const InverseForm X_LOWER = {"SinvSymMat", "SsymLUdecomp", true};

// The lines of a singular matrix, in the order the steps meet it; a failed
// pseudo-inverse halts here, before any result is used.
void _reportSingular(const InverseForm& X_form, const SymInverse& X) {
	if (X.B_zeroPivot) logPrint(1, X_form.S_lu, "This matrix is singular\n");
	if (X.N_status == INV_FAILED && !X.B_ginv) logPrint(1, X_form.S_func, "Matrix is singular\n");
	if (!X.B_ginv) return;
	logPrint(1, X_form.S_func, "Matrix is not invertible so --ginv is used instead\n");
	if (X.N_status == INV_FAILED) haltMsg(X_form.S_func, "Generalized inverse with SVD failed");
}

// A full inverse shows its time only when it took a second or more.
void _reportSolve(const InverseForm& X_form, double R_msec) {
	if (R_msec < 0.0 || (!X_form.B_lower && R_msec < 1000.0)) return;
	char S_time[256];
	cTimer::formatReadable(R_msec, S_time, sizeof(S_time));
	logVerbose(0, X_form.S_func, "solve %s\n", S_time);
}

double** _report(const InverseForm& X_form, const SymInverse& X, uint32_t n, bool* Bp_ginv) {
	_reportSingular(X_form, X);
	if (X.N_status == INV_GENERALIZED && !X_form.B_lower)
		exportMatrix("SVD.inv.cor", X.Ra_inv, n, n, nullptr, nullptr, nullptr);
	_reportSolve(X_form, X.R_solveMsec);
	if (Bp_ginv) *Bp_ginv = X.N_status == INV_GENERALIZED;
	return X.Ra_inv;
}

} // namespace

double** invertSymmetric(double** A, uint32_t n, bool B_threaded, bool* Bp_ginv) {
	return _report(X_FULL, invSymMat(A, n, B_threaded), n, Bp_ginv);
}

double** invertSymmetricLower(double** S, uint32_t n, bool B_threaded, bool* Bp_ginv) {
	return _report(X_LOWER, SinvSymMat(S, n, B_threaded), n, Bp_ginv);
}

void cholOrHalt(double** A, uint32_t n) {
	if (chol(A, n)) return;
	exportMatrix("chol.fail.mat", A, n, n);
	haltMsg("chol", "choldc failed");
}
