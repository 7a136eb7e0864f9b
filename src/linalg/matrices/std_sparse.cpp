// Dense matrix members with a sparse operand: the dense copy and the
// products M P and M S P.
#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrices/sps.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_kernels.h"

cStdMatrix::cStdMatrix(const cSpsMatrix& P) : cStdMatrix(P.toStd()) {}

cStdMatrix cStdMatrix::operator*(const cSpsMatrix& P) const {
	// multMP halts on a column count that differs from P's rows.
	double** Ra = multMP(Ra_data, N_row, N_col, P.values(), P.row(), P.col(), P.rowEnds(), P.colIndices());
	return cStdMatrix(N_row, P.col(), Ra);
}

cStdMatrix cStdMatrix::MSP(const cSymMatrix& S, const cSpsMatrix& P) const {
	if (N_col != S.row() || S.row() != P.row()) raise(0);
	double** Ra_ms = sseMpS(Ra_data, N_row, N_col, S.getRowArray(), S.row());
	double** Ra    = multMP(Ra_ms, N_row, S.row(), P.values(), P.row(), P.col(), P.rowEnds(), P.colIndices());
	deallocMatrix(Ra_ms, N_row, true);
	return cStdMatrix(N_row, P.col(), Ra);
}
