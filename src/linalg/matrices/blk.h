// Block-diagonal n x n matrix (kind 2): one dense b x b block repeated r times
// along the diagonal (n = b r).  Only the block is stored, as the single
// b x b row-pointer matrix of the row array, with full rows even when the
// block is symmetric.
//
// The matrix always owns its block: construction, `init` and assignment copy
// the block they are given, and the destructor and `rem` release it.  A new
// block built without a source is zero-filled; a random symmetric block has
// its upper cells mirrored from the lower ones, so the products may read
// full rows.
#pragma once
#include <cstdint>

#include "linalg/matrices/sym.h"

class cBlkMatrix : public cMatrix {
public:
	cBlkMatrix();
	// A copy of the given b x b block.
	cBlkMatrix(double** Ra_block, uint32_t N_bs, uint32_t N_rep, bool B_sym);
	// A new block: (rand() % 1000) - 500 per cell with B_rand, else zeros.
	cBlkMatrix(uint32_t N_bs, uint32_t N_rep, bool B_sym, bool B_rand = false);
	cBlkMatrix(const cBlkMatrix& B_src);
	~cBlkMatrix() override;

	// A random fill of a given block halts ("Invalid error code").
	void        init(double** Ra_block, uint32_t N_bs, uint32_t N_rep, bool B_sym, bool B_rand);
	cBlkMatrix& operator=(const cBlkMatrix& B_other);
	void        set(const cBlkMatrix& B_other);
	uint32_t    blockSize() const { return N_bs; }
	uint32_t    repeat() const { return N_rep; }

	using cMatrix::file;
	double      sum() override;
	bool        isSym() override { return B_sym; }
	void        rem() override;
	// The block inverted; a singular block halts naming its order.
	cBlkMatrix* inv() override;
	// The block's row (column) sums repeated r times; the total is unscaled.
	cVector     sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	cVector     sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	void        file(const char* S_name, int N_prec) override;
	void        file(const char* S_name, const NameList* Sa_colNames, int N_prec) override;
	// The constant changes the block's cells only, not the zeros between.
	cBlkMatrix* operator-(double R_c) override;
	cBlkMatrix* operator+(double R_c) override;
	cBlkMatrix* operator*(double R_c) override;
	// v holds one value per block copy (r of them), each standing for that
	// value over the copy's b rows.
	cVector     operator*(const cVector& X_v) override;
	[[noreturn]] cBlkMatrix& addDiag(double R_c) override;
	[[noreturn]] void setR(void* P_unused) override;
	double      tr() override;
	cVector     diag() override;
	cBlkMatrix* clone() override;
	// Symmetric blocks only.
	cBlkMatrix* sqrt() override;
	double      mean() override;
	[[noreturn]] cVector eigen(cStdMatrix& M_vecs) override;
	[[noreturn]] cVector eigen() override;
	[[noreturn]] cBlkMatrix* subset(const char* Ba_mask, char C_flag) override;

	// B - S as a new heap matrix (symmetric blocks only).
	cSymMatrix* operator-(const cSymMatrix& S) const;
	// B M as a new heap matrix (M with n rows).
	cStdMatrix* operator*(const cStdMatrix& M) const;
	// B M' for M with n columns, or one column per block copy.
	cStdMatrix  Mt(const cStdMatrix& M) const;
	// Refused: a dense product is not block-diagonal.
	[[noreturn]] cBlkMatrix& operator*=(const cStdMatrix& M);

private:
	void _release();

	bool     B_sym;
	uint32_t N_bs;
	uint32_t N_rep;
};
