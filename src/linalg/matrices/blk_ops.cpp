// The dense and symmetric kinds with a block-diagonal operand B: sums into
// the diagonal blocks, products and M B M'.  B is read through its one block,
// block size and repeat count.
#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrices/blk.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

namespace {

inline void _need(bool B_ok) {
	if (!B_ok) cMatrix::raise(0);
}

} // namespace

cStdMatrix& cStdMatrix::operator+=(const cBlkMatrix& B) {
	_need(isSquare() && N_col == B.row());
	uint32_t b = B.blockSize();
	for (uint32_t t = 0; t < B.repeat(); t++) sseMaMoff(Ra_data, B.getRowArray(), Ra_data, t * b, t * b, b, b);
	return *this;
}

cStdMatrix& cStdMatrix::operator-=(const cBlkMatrix& B) {
	_need(isSquare() && N_col == B.row());
	uint32_t b = B.blockSize();
	for (uint32_t t = 0; t < B.repeat(); t++) sseMsMoff(Ra_data, B.getRowArray(), Ra_data, t * b, t * b, b, b);
	return *this;
}

cStdMatrix& cStdMatrix::operator*=(const cBlkMatrix& B) {
	_need(N_row == B.row() && N_col == B.row());
	init(0, N_row, N_col, 0.0, sseMpB(Ra_data, N_row, N_col, B.getRowArray(), B.blockSize(), B.repeat()));
	return *this;
}

cStdMatrix cStdMatrix::operator*(const cBlkMatrix& B) const {
	_need(N_row == B.row() && N_col == B.row());
	return cStdMatrix(N_row, N_col, sseMpB(Ra_data, N_row, N_col, B.getRowArray(), B.blockSize(), B.repeat()));
}

// With one column of M per block copy, M stands for the matrix whose column
// t b + k repeats column t, and M B M' is the block's cell total times M M'.
// Otherwise M has n columns (the product kernel checks it) and M B M' is
// formed as (M B) M'.
cSymMatrix cStdMatrix::MMt(const cBlkMatrix& B) const {
	uint32_t b       = B.blockSize();
	double** Ra_blk  = B.getRowArray();
	if (N_col == B.repeat()) {
		double   R_t = sseMsum(Ra_blk, b, b);
		double** Ra  = _sseEmptySymMat(N_row);
		for (uint32_t i = 0; i < N_row; i++)
			for (uint32_t j = 0; j <= i; j++) Ra[i][j] = R_t * sseDot(Ra_data[i], N_col, Ra_data[j]);
		return cSymMatrix(Ra, N_row);
	}
	double** Ra_mb = sseMpB(Ra_data, N_row, N_col, Ra_blk, b, B.repeat());
	double** Ra    = sym_sseMpMt(Ra_mb, N_row, B.row(), Ra_data, N_row, N_col);
	deallocMatrix(Ra_mb, N_row, true);
	return cSymMatrix(Ra, N_row);
}

cStdMatrix cSymMatrix::operator*(const cBlkMatrix& B) const {
	_checkOrder(B.row());
	return cStdMatrix(N_row, N_row, sseSpB(Ra_data, N_row, B.getRowArray(), B.blockSize(), B.repeat()));
}
