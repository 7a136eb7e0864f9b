#include "dev/buffers.h"

cRowMatrix::cRowMatrix(size_t N_row, size_t N_col) : N_row(N_row), N_col(N_col) {
	size_t N_bytes = _checkedBytes("cRowMatrix", N_col, sizeof(double));
	Ra_rows        = (double**)_rowArray("cRowMatrix", N_row, "dev/buffers", __LINE__);
	for (size_t i = 0; i < N_row; i++) {
		Ra_rows[i] = (double*)_sseAlloc("cRowMatrix", N_bytes, "dev/buffers", __LINE__);
		memset(Ra_rows[i], 0, N_bytes);
	}
}

cRowMatrix cRowMatrix::adopt(double** Ra_rows, size_t N_row, size_t N_col) {
	cRowMatrix X_ret;
	if (!Ra_rows) return X_ret;
	X_ret.Ra_rows = Ra_rows;
	X_ret.N_row   = N_row;
	X_ret.N_col   = N_col;
	return X_ret;
}

cRowMatrix::cRowMatrix(cRowMatrix&& X_other) noexcept
    : Ra_rows(std::exchange(X_other.Ra_rows, nullptr)), N_row(std::exchange(X_other.N_row, 0)),
      N_col(std::exchange(X_other.N_col, 0)) {}

cRowMatrix& cRowMatrix::operator=(cRowMatrix&& X_other) noexcept {
	if (this != &X_other) {
		deallocMatrix(Ra_rows, N_row, true);
		Ra_rows = std::exchange(X_other.Ra_rows, nullptr);
		N_row   = std::exchange(X_other.N_row, 0);
		N_col   = std::exchange(X_other.N_col, 0);
	}
	return *this;
}

cRowMatrix::~cRowMatrix() { deallocMatrix(Ra_rows, N_row, true); }

double** cRowMatrix::release() {
	N_row = N_col = 0;
	return std::exchange(Ra_rows, nullptr);
}
