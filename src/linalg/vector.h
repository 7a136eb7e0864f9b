// Vectors of doubles over 16-byte-aligned storage.
//
// cVector is thin on purpose: no virtual table, no reference counting, one
// ownership flag.  Copy construction (and therefore return by value) moves
// the array: the new vector takes the pointer and the source is marked as not
// owning it.  `take` does the same into an existing variable; `operator=` is
// the only member that duplicates the elements.  A vector passed by value
// gives its array to the parameter, which releases it on return: pass
// vectors by reference.
//
// The derived kinds add fields after the base fields and hide base members;
// nothing is virtual, so a unit or constant-value vector handed on as a plain
// cVector keeps its size but has no array.  Every member that reads elements
// refuses such a vector with a SYSERR halt instead of reading a null pointer.
//
// -9 is an ordinary number here.  Size mismatches halt (SYST_INVL_DIM_MSG with
// the member's label); arithmetic follows IEEE and never halts.
#pragma once
#include <cstdint>
#include <cstdio>
#include <limits>

#include "utils/sort.h"
#include "linalg/vector_kernels.h"

class cStdMatrix;
class cSymMatrix;
class cDiagMatrix;
class cIdtMatrix;
class cBlkMatrix;
class cSpsMatrix;
class cValVector;

class cVector {
public:
	cVector();
	explicit cVector(uint32_t N_sz, bool B_rand = false);
	cVector(double R_val, uint32_t N_sz);
	cVector(double* Ra_data, uint32_t N_sz, bool B_notOwned = false);
	// The values of N_sz (index, value) records, in record order.
	cVector(const RealSort* Xa_rec, uint32_t N_sz);
	// Every element of X_src repeated N_rep times in place: (a,a,b,b) for 2.
	cVector(const cVector& X_src, uint32_t N_rep);
	// Transfers the array; X_src keeps pointing at it but no longer owns it.
	cVector(const cVector& X_src);
	~cVector();

	void     init(uint32_t N_sz, double* Ra_data = nullptr, const double* Rp_val = nullptr, bool B_rand = false,
	              bool B_notOwned = false);
	// Releases this vector's own array and adopts X_other's, which becomes a
	// borrower; an array X_other only borrowed stays borrowed here.
	void     take(cVector& X_other);
	// The only member that copies elements.
	cVector& operator=(const cVector& X_other);

	double*  get() const { return Ra_data; }
	uint32_t size() const { return N_sz; }
	bool     isOwner() const { return Ra_data && !B_notOwned; }
	// The elements for the caller S_func; halts (SYSERR) when a sized vector
	// has no array, as a unit or constant-value vector seen as a cVector.
	double*  elems(const char* S_func) const { return _elems(S_func); }
	void     freeData();
	void     set0();
	void     set(double R_val);
	cVector  clone(uint32_t N_len = 0) const;
	cVector  subset(uint32_t N_start, uint32_t N_len) const;
	cVector  permute(const int* Na_idx) const;
	cVector  shuffle() const;
	cStdMatrix vec2mat() const;
	void     exportAsMatrix(const char* S_name) const;
	// The name formatted printf-style first (at most 255 characters).
	template <class A0, class... A>
	void exportAsMatrix(const char* S_fmt, A0 X_arg0, A... Xa_args) const {
		char S_name[256];
		snprintf(S_name, sizeof(S_name), S_fmt, X_arg0, Xa_args...);
		exportAsMatrix((const char*)S_name);
	}

	// In place.
	cVector& operator+=(double R_x);
	cVector& operator+=(uint32_t N_x);
	cVector& operator+=(const cVector& X_b);
	cVector& operator-=(double R_x);
	cVector& operator-=(const cVector& X_b);
	cVector& operator*=(double R_x);
	cVector& operator*=(const cVector& X_b);
	cVector& operator/=(double R_x);
	cVector& operator/=(const cVector& X_b);
	// x_i *= D_ii; with the identity only the size is checked.
	cVector& operator*=(const cDiagMatrix& D);
	cVector& operator*=(const cIdtMatrix& I);
	// x becomes x'P (P square; vector_sparse.cpp).
	cVector& operator*=(const cSpsMatrix& P);
	void     subFrom(const cVector& X_b);
	// c - x; with c NaN, -x.
	void     subFrom(double R_c);
	void     sqrtAbs();
	void     inv();

	// New vectors; this vector is unchanged.
	cVector  operator+(double R_x) const;
	cVector  operator+(const cVector& X_b) const;
	cVector  operator-(double R_x) const;
	cVector  operator-(const cVector& X_b) const;
	cVector  operator*(double R_x) const;
	cVector  operator*(const cVector& X_b) const;
	// Pairs are multiplied by 1/x, an odd last element divided by x.
	cVector  operator/(double R_x) const;
	cVector  operator/(const cVector& X_b) const;
	cVector  square() const;
	cVector  cube() const;
	cVector  sqrt() const;
	cVector  p1p() const;
	cVector  p1pSq() const;
	cVector  krnk(const cVector& X_b) const;
	void     mul(double R_x, cVector& X_out) const;
	cVector& sub(const cVector& X_b, cVector& X_out) const;

	// x'M, x'S and M x.
	cVector  operator*(const cStdMatrix& M) const;
	cVector  operator*(const cSymMatrix& S) const;
	cVector  Mt(const cStdMatrix& M) const;
	// x_i D_ii, and a copy of x.
	cVector  operator*(const cDiagMatrix& D) const;
	cVector  operator*(const cIdtMatrix& I) const;
	// x'P (vector_sparse.cpp).
	cVector  operator*(const cSpsMatrix& P) const;

	cSymMatrix outerSelf(double R_f = R_NOFACTOR) const;
	cStdMatrix outer(const cVector& X_b, double R_f = R_NOFACTOR) const;

	// Reductions.
	double sum(double* Rp_sumSq = nullptr) const;
	double mean() const;
	double sumSquares() const;
	double sumAbs(double* Rp_sumSq = nullptr) const;
	double sum(const cVector& X_b) const;
	double sum(const double* Ra_p, uint32_t N_len) const;
	double sum3(const double* Ra_p, const double* Ra_q, uint32_t N_len) const;
	double weightedSumSquares(const double* Ra_w, uint32_t N_len) const;
	double wMean(const double* Ra_w, uint32_t N_len) const;
	double absDiffSum(const cVector& X_b) const;
	double absAbsDiffSum(const cVector& X_b) const;
	double diffSum(const cVector& X_b) const;
	bool   hasNegative() const;
	// This vector is a lane mask (cMaskVector): sum of a_i * b_i over the kept
	// elements.  A mask of m elements may govern targets of k*m elements, k
	// consecutive targets per mask element.
	double vv(const cVector& X_a, const cVector& X_b) const;
	double vv(const cVector& X_a) const;

	// Quadratic and bilinear forms x'My.
	double qf(double** Ra_M, uint32_t N_row, const double* Ra_y = nullptr) const;
	double qf(const cStdMatrix& M) const;
	double qf(const cStdMatrix& M, const cVector& X_y) const;
	double qf(const cSymMatrix& S) const;
	double qf(const cSymMatrix& S, const cVector& X_y) const;
	// This vector is a lane mask: y'Sy and y'Sz over the kept elements.
	double qf(const cVector& X_y, const cSymMatrix& S) const;
	double qf(const cVector& X_y, const cSymMatrix& S, const cVector& X_z) const;
	// x'x, x'y, sum x_i^2 D_ii and sum x_i D_ii y_i.
	double qf(const cIdtMatrix& I) const;
	double qf(const cIdtMatrix& I, const cVector& X_y) const;
	double qf(const cDiagMatrix& D) const;
	double qf(const cDiagMatrix& D, const cVector& X_y) const;
	// x'Bx and x'By for a block-diagonal B (vector_block.cpp).
	double qf(const cBlkMatrix& B) const;
	double qf(const cBlkMatrix& B, const cVector& X_y) const;
	// x'Px for a square P (vector_sparse.cpp).
	double qf(const cSpsMatrix& P) const;
	// This vector is a lane mask: y'y and y'z over the kept elements.
	double qf(const cVector& X_y, const cIdtMatrix& I) const;
	double qf(const cVector& X_y, const cIdtMatrix& I, const cVector& X_z) const;

protected:
	// Elements of this vector for member S_func; a sized vector without an
	// array (a unit or constant-value vector seen as a cVector) halts.
	double* _elems(const char* S_func) const;
	static const double* _elemsOf(const cVector& X, const char* S_func);
	void    _checkSize(const char* S_label, const char* S_func, uint32_t N_other) const;
	void    _release();

	mutable bool B_notOwned;
	uint32_t     N_sz;
	double*      Ra_data;
};

// Lanes of 8 bytes, every bit set (kept) or clear (left out).
class cMaskVector : public cVector {
public:
	cMaskVector() : cVector() {}
	cMaskVector(uint32_t N_sz, bool B_set);
	// N_k lanes per element of X_src: set for a non-zero element (NaN included).
	cMaskVector(const cVector& X_src, uint32_t N_k);
	cMaskVector(const cMaskVector& X_src) : cVector(X_src) {}
	void init(uint32_t N_sz, bool B_set);
	// Writes "1\t" or "0\t" per lane to <prefix>.<name>, no line end.
	void file(const char* S_name) const;
	bool isKept(uint32_t i) const;
};

// n ones without an array.
class cUnitVector : public cVector {
public:
	explicit cUnitVector(uint32_t N_sz);
	cUnitVector(const cUnitVector& X_src);
	void       init(uint32_t N_sz, double* Ra_data = nullptr, const double* Rp_val = nullptr, bool B_rand = false);
	double     sum(double* Rp_sumSq = nullptr) const;
	double     sumSquares() const;
	double     sum(const double* Ra_p, uint32_t N_len) const;
	double     sum(const cVector& X_b) const;
	double     qf(const cStdMatrix& M) const;
	double     qf(const cSymMatrix& S) const;
	double     qf(const cStdMatrix& M, const cVector& X_y) const;
	double     qf(const cSymMatrix& S, const cVector& X_y) const;
	// n; the sum of the diagonal; sum y_i; sum D_ii y_i.
	double     qf(const cIdtMatrix& I) const;
	double     qf(const cDiagMatrix& D) const;
	double     qf(const cIdtMatrix& I, const cVector& X_y) const;
	double     qf(const cDiagMatrix& D, const cVector& X_y) const;
	// The sum of B's cells; B's column sums times y (vector_block.cpp).
	double     qf(const cBlkMatrix& B) const;
	double     qf(const cBlkMatrix& B, const cVector& X_y) const;
	cVector    operator*(const cStdMatrix& M) const;
	cVector    operator*(const cSymMatrix& S) const;
	// A copy of the diagonal.
	cVector    operator*(const cDiagMatrix& D) const;
	cVector    Mt(const cStdMatrix& M) const;
	cValVector operator-(double R_x) const;
	cValVector operator/(double R_x) const;
	cVector    operator+(const cVector& X_b) const;
	cVector    operator-(const cVector& X_b) const;
	cVector    operator/(const cVector& X_b) const;
	cVector    toVector() const;
	// The square root of n ones: n ones.
	cUnitVector sqrt() const;
	cStdMatrix outer(const cVector& X_b, double R_f = R_NOFACTOR) const;
	cUnitVector subset(uint32_t N_start, uint32_t N_len) const;
	cSymMatrix outerSelf() const;
	cStdMatrix vec2mat() const;
	void       file(const char* S_name) const;

	// Refused: a unit vector has no elements to change.
	[[noreturn]] void set0();
	[[noreturn]] void operator=(const cVector&);
	[[noreturn]] void operator=(const cUnitVector&);
	[[noreturn]] void operator+=(const cVector&);
	[[noreturn]] void operator-=(const cVector&);
	[[noreturn]] void operator*=(double);
	[[noreturn]] void operator/=(double);
	[[noreturn]] void sub(const cVector&, cVector&);
	[[noreturn]] void neg();
};

// n copies of one value; the array exists only once `get` has built it.
class cValVector : public cVector {
public:
	cValVector(uint32_t N_sz, double R_val);
	cValVector(const cValVector& X_src);
	~cValVector();
	void       init(uint32_t N_sz, double* Ra_data = nullptr, const double* Rp_val = nullptr, bool B_rand = false);
	double*    get();
	double     value() const { return R_val; }
	double     sum(double* Rp_sumSq = nullptr) const;
	double     sumSquares() const;
	double     sum(const double* Ra_p, uint32_t N_len) const;
	double     sum(const cVector& X_b) const;
	double     qf(const cStdMatrix& M) const;
	double     qf(const cSymMatrix& S) const;
	double     qf(const cStdMatrix& M, const cVector& X_y) const;
	double     qf(const cSymMatrix& S, const cVector& X_y) const;
	// v times the unit vector's results.
	double     qf(const cIdtMatrix& I) const;
	double     qf(const cDiagMatrix& D) const;
	double     qf(const cIdtMatrix& I, const cVector& X_y) const;
	double     qf(const cDiagMatrix& D, const cVector& X_y) const;
	double     qf(const cBlkMatrix& B) const;
	double     qf(const cBlkMatrix& B, const cVector& X_y) const;
	cVector    operator*(const cStdMatrix& M) const;
	cVector    operator*(const cSymMatrix& S) const;
	cVector    operator*(const cDiagMatrix& D) const;
	cVector    Mt(const cStdMatrix& M) const;
	cVector    operator+(const cVector& X_b) const;
	cVector    operator-(const cVector& X_b) const;
	cVector    operator/(const cVector& X_b) const;
	cValVector operator-(double R_x) const;
	cValVector operator/(double R_x) const;
	void       inv();
	cValVector p1p() const;
	cValVector clone() const;
	// n copies of the square root of the value (NaN for a negative value).
	cValVector sqrt() const;
	cVector    toVector() const;
	cValVector subset(uint32_t N_start, uint32_t N_len) const;
	cStdMatrix outer(const cVector& X_b, double R_f = R_NOFACTOR) const;
	cSymMatrix outerSelf(double R_f = R_NOFACTOR) const;
	cStdMatrix vec2mat() const;
	void       file(const char* S_name) const;

	[[noreturn]] void set0();
	[[noreturn]] void operator=(const cVector&);
	[[noreturn]] void operator=(const cValVector&);
	[[noreturn]] void operator+=(const cVector&);
	[[noreturn]] void operator-=(const cVector&);
	[[noreturn]] void operator*=(double);
	[[noreturn]] void operator/=(double);
	[[noreturn]] void sub(const cVector&, cVector&);
	[[noreturn]] void neg();

private:
	double R_val;
};

// Stored non-zero values with their positions; size is the logical length.
class cSpsVector : public cVector {
public:
	// Wraps the arrays: the values and positions stay the caller's.
	cSpsVector(double* Ra_val, uint32_t N_sz, uint32_t N_count, int* Na_pos);
	cSpsVector(const cSpsVector& X_src);
	~cSpsVector();
	double     sum(double* Rp_sumSq = nullptr) const;
	double     sum(const double* Ra_q, uint32_t N_len) const;
	double     sum(const cVector& X_b) const;
	void       set0();
	cSpsVector p1p() const;
	double*    get() const { return Ra_data; }
	uint32_t   count() const { return N_count; }
	const int* positions() const { return Na_pos; }

private:
	uint32_t     N_count;
	int*         Na_pos;
	mutable bool B_ownPos; // positions made by p1p belong to the vector
};
