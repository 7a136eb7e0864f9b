// Symmetric n x n matrix (kind 1) stored as its lower triangle: row i holds
// the i+1 cells (i, 0) ... (i, i); (i, j) with j > i reads (j, i).
//
// Ownership: the matrix releases its triangle unless it is borrowed.  Copy
// construction and `take` move the triangle and leave the source borrowed;
// `operator=` adopts the other matrix's triangle and leaves it unchanged (the
// other one must then never release it); `set` copies.
#pragma once
#include <cstdint>

#include "linalg/matrices/std.h"
#include "linalg/matrices/sym_inv.h"

class cDiagMatrix;
class cIdtMatrix;
class cBlkMatrix;

class cSymMatrix : public cMatrix {
public:
	cSymMatrix();
	explicit cSymMatrix(uint32_t N_sz, bool B_rand = false);
	// Every element R_val; NaN gives zeros.
	cSymMatrix(double R_val, uint32_t N_sz);
	// Over the given triangle (adopted, not copied); null makes a zero triangle.
	cSymMatrix(double** Ra_tri, uint32_t N_sz, bool B_borrowed = false);
	// Diagonal R_diag, off-diagonal R_off (NaN: zeros).
	cSymMatrix(double R_diag, double R_off, uint32_t N_sz);
	// A copy of a packed lower triangle of N(N+1)/2 values, row 0 first.
	cSymMatrix(const double* Ra_packed, uint32_t N_sz);
	cSymMatrix(const cSymMatrix& S_src);
	~cSymMatrix() override;

	void        init(double** Ra_tri, double R_fill, uint32_t N_sz, bool B_rand, bool B_borrowed);
	void        init(double** Ra_tri, uint32_t N_sz);
	void        init(uint32_t N_sz);
	void        init(const double* Ra_packed, uint32_t N_sz);
	cSymMatrix& take(cSymMatrix& S_other);
	cSymMatrix& operator=(const cSymMatrix& S_other);
	void        set(const cSymMatrix& S_other);
	bool        isBorrowed() const { return B_borrowed; }

	using cMatrix::file;
	double      sum() override;
	bool        isSym() override { return true; }
	void        rem() override;
	cSymMatrix* inv() override;
	// The row sums (column sums are the same); the total is the unscaled sum.
	cVector     sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	cVector     sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	void        file(const char* S_name, int N_prec) override;
	void        file(const char* S_name, const NameList* Sa_colNames, int N_prec) override;
	cSymMatrix* operator-(double R_c) override;
	cSymMatrix* operator+(double R_c) override;
	cSymMatrix* operator*(double R_c) override;
	cVector     operator*(const cVector& X_v) override;
	cSymMatrix& addDiag(double R_c) override;
	[[noreturn]] void setR(void* P_unused) override;
	double      tr() override;
	cVector     diag() override;
	cSymMatrix* clone() override;
	cSymMatrix* sqrt() override;
	double      mean() override;
	cVector     eigen(cStdMatrix& M_vecs) override;
	cVector     eigen() override;
	cSymMatrix* subset(const char* Ba_mask, char C_flag) override;

	// --- inverses (sym_inv.cpp) ----------------------------------------------
	// Cholesky inverse (closed forms for orders 1 and 2).  A matrix that is
	// singular to its precision (a pivot that counts as 0, negligiblePivot of
	// linalg/decomp.h) or not positive definite gets its singular-value pseudo-inverse
	// instead (INV_GENERALIZED); should that decomposition fail, an empty
	// matrix returns (INV_FAILED).  Every status but INV_INVERTED means the
	// generalized inverse was tried.  *Rp_logdet receives log |det| (the log
	// pseudo-determinant after the fallback).  A new heap matrix.
	cSymMatrix* inv(eInvStatus* Np_status, double* Rp_logdet = nullptr);
	// The factorisation alone: an empty matrix wherever it fails.
	cSymMatrix* invChol();
	// The pseudo-inverse alone (empty when the decomposition fails).
	cSymMatrix* invSVD(double* Rp_logdet = nullptr);
	// V diag(1/lambda) V' from the eigendecomposition (zero eigenvalues stay
	// 0); *Sp_invSqrt, when given, becomes V diag(1/sqrt(lambda)) V'.
	cSymMatrix  invEV(cSymMatrix* Sp_invSqrt = nullptr);
	// V diag(lambda+) V' for eigenvectors as the columns of the n x n Ra_vecs;
	// Ra_lambda is overwritten with lambda+ (reciprocals of the kept values,
	// 0 for the others).  This matrix's elements are not read.
	cSymMatrix* pinvEV(double** Ra_vecs, double* Ra_lambda, uint32_t N_sz) const;

	// Arithmetic in place (every stored cell).
	cSymMatrix& operator*=(double R_x);
	cSymMatrix& operator/=(double R_x);
	cSymMatrix& operator-=(double R_x);
	cSymMatrix& operator+=(double R_x);
	cSymMatrix& operator+=(const cSymMatrix& T);
	cSymMatrix& operator-=(const cSymMatrix& T);
	// Values.
	cSymMatrix  operator+(const cSymMatrix& T) const;
	cSymMatrix  operator-(const cSymMatrix& T) const;
	// With the diagonal and identity kinds (sym_kinds.cpp): S + I in place,
	// S + D and S - I as values, and S D with element (i, j) = S(i, j) d(j).
	cSymMatrix& operator+=(const cIdtMatrix& I);
	cSymMatrix  operator+(const cDiagMatrix& D) const;
	cSymMatrix  operator-(const cIdtMatrix& I) const;
	cStdMatrix  operator*(const cDiagMatrix& D) const;
	cStdMatrix  operator-(const cStdMatrix& M) const;
	cStdMatrix  operator*(const cStdMatrix& M) const;
	cStdMatrix  operator*(const cSymMatrix& T) const;
	// S B for a block-diagonal B (blk_ops.cpp).
	cStdMatrix  operator*(const cBlkMatrix& B) const;
	// S M'
	cStdMatrix  Mt(const cStdMatrix& M) const;
	cSymMatrix  SS() const;
	cSymMatrix  STS(const cSymMatrix& T) const;
	// Kronecker product S (x) T, a new heap matrix.
	cSymMatrix* krnk(const cSymMatrix& T) const;
	// S (x) I(m) for the identity I of size m (only its size is read), a new heap matrix.
	cSymMatrix* krnkI(const cIdtMatrix& I) const;
	void        setDiag(double R_x);
	// I - S in place.
	void        oneMinus();
	// I - x S as a value.
	cSymMatrix  oneMinus(double R_x) const;
	cSymMatrix& negate();
	// A view of the first i+1 cells of row i (negative i counts from the end).
	cVector     r2v_ptr(int N_idx) const;
	cSymMatrix* sqrtEV(const cStdMatrix& M_vecs, const cVector& X_vals, uint32_t N_sz) const;
	cVector     meanR() const;
	cVector     diagInv() const;
	// Sum of squares of all n^2 elements (off-diagonal cells twice); the
	// static form for a bare triangle of order N_sz.
	double      ss() const;
	static double ss(double** Ra_tri, uint32_t N_sz);
	double      trSS(const cSymMatrix& T) const;
	cSymMatrix  LtL() const;

private:
	void _release();
	void _checkOrder(uint32_t N_other) const;

	mutable bool B_borrowed;
};
