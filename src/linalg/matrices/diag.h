// Diagonal n x n matrix: only the diagonal is stored, as the single row of
// the row array.
//
// Ownership: with the borrowed flag set the values belong to somebody else
// and only the one-slot row array is released.  The copy constructor copies
// the diagonal; `take` moves it and leaves the source borrowed; `operator=`
// adopts the other matrix's values and leaves it unchanged (the other one
// must then never release them); `set` copies.
#pragma once
#include <cstdint>

#include "linalg/matrices/sym.h"

class cDiagMatrix : public cMatrix {
public:
	cDiagMatrix();
	// Own storage of n values: (rand() % 1000) - 500 with B_rand, else unset.
	explicit cDiagMatrix(uint32_t N_sz, bool B_rand = false);
	cDiagMatrix(double R_val, uint32_t N_sz);
	// Over an aligned array of n values, adopted or borrowed.
	cDiagMatrix(uint32_t N_sz, double* Ra_vals, bool B_borrowed = false);
	explicit cDiagMatrix(const cVector& X_v);
	// Takes the source's values; the source becomes a borrower.
	cDiagMatrix(cDiagMatrix& D_src, bool B_take);
	cDiagMatrix(const cDiagMatrix& D_src);
	~cDiagMatrix() override;

	void         init(uint32_t N_sz, double* Ra_vals, bool B_rand, bool B_borrowed);
	void         set(const cDiagMatrix& D_other);
	cDiagMatrix& operator=(const cDiagMatrix& D_other);
	cDiagMatrix& take(cDiagMatrix& D_other);
	bool         isBorrowed() const { return B_borrowed; }
	// The diagonal values (null when empty).
	double*      get() const { return Ra_data ? Ra_data[0] : nullptr; }

	using cMatrix::file;
	double       sum() override;
	bool         isSym() override { return true; }
	void         rem() override;
	cDiagMatrix* inv() override;
	cVector      sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	cVector      sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	void         file(const char* S_name, int N_prec) override;
	void         file(const char* S_name, const NameList* Sa_colNames, int N_prec) override;
	cDiagMatrix* operator-(double R_c) override;
	cDiagMatrix* operator+(double R_c) override;
	cDiagMatrix* operator*(double R_c) override;
	cVector      operator*(const cVector& X_v) override;
	cDiagMatrix& addDiag(double R_c) override;
	[[noreturn]] void setR(void* P_unused) override;
	double       tr() override;
	cVector      diag() override;
	cDiagMatrix* clone() override;
	cDiagMatrix* sqrt() override;
	double       mean() override;
	// Eigenvectors as rows of M_vecs: row i holds a 1 where the i-th largest
	// value stood.
	cVector      eigen(cStdMatrix& M_vecs) override;
	cVector      eigen() override;
	cDiagMatrix* subset(const char* Ba_mask, char C_flag) override;

	// Two diagonals.
	cDiagMatrix  operator+(const cDiagMatrix& E) const;
	cDiagMatrix  operator*(const cDiagMatrix& E) const;
	// D E D
	cDiagMatrix  DMD(const cDiagMatrix& E) const;
	cDiagMatrix& operator*=(const cDiagMatrix& E);
	cDiagMatrix& operator+=(const cDiagMatrix& E);
	cDiagMatrix& operator+=(double R_x);
	// D M and D M'.
	cStdMatrix   operator*(const cStdMatrix& M) const;
	cStdMatrix   Mt(const cStdMatrix& M) const;
	// Row i of the triangle of S scaled by d[i].
	cSymMatrix   operator*(const cSymMatrix& S) const;
	// D - S
	cSymMatrix   operator-(const cSymMatrix& S) const;
	// D S D
	cSymMatrix   sseDSDt(const cSymMatrix& S) const;
	cVector      DDV(const cDiagMatrix& E, const cVector& X_v) const;
	// tr(D M D)
	double       trDMD(const cStdMatrix& M) const;
	double       logDet() const;
	double       logAbsDet() const;
	double       ss() const;
	uint32_t     nnz() const;
	// 1/d where d is not 0, else 0.
	cDiagMatrix  ginv() const;
	// d / (x + d)
	cDiagMatrix  shrink(double R_x) const;
	cDiagMatrix  subset(uint32_t N_start, uint32_t N_count) const;
	// D (x) I of X's order: each value repeated that many times.
	cDiagMatrix  krnk(const cMatrix& X) const;

private:
	void _release();
	void _checkOrder(uint32_t N_other) const;
	// A new diagonal of N_row values f(i).
	template <class F>
	cDiagMatrix _map(F H_val) const;

	mutable bool B_borrowed;
};

// out[i] = v[i] / (x + v[i]); with no out the array changes in place.
void     sseShrink(double* Ra_v, uint32_t N_sz, double R_x, double* Ra_out = nullptr);
// New lower triangle of order n: cell (i, j) = d[j] d[i] S(i, j).
double** sseDSDt(const double* Ra_d, uint32_t N_sz, double** S, uint32_t N_m);
