// Abstract base of every matrix kind.
//
// A matrix keeps its kind code, its storage as a row-pointer matrix and its
// size.  The kinds implement one table of virtual operations; code that holds
// a matrix through a cMatrix pointer uses only those, getRowArray, row and col.
//
// Hand-over rules shared by the kinds:
//  - results built by value (dense, symmetric) are returned by value: copy
//    construction takes the storage and leaves the source borrowed;
//  - the slots inv, operator-/+/* with a constant, clone, sqrt and subset
//    return a new heap matrix that the caller deletes;
//  - `take`-style members move the storage and leave the source borrowed;
//    `set`-style adoption leaves the source unchanged, and the source must
//    then never release the storage.
#pragma once
#include <cstdint>

#include "linalg/matrix_export.h"
#include "linalg/vector.h"

class cStdMatrix;

// Kind codes.  0, 1, 2 and 4 are fixed; the others only need to differ.
enum eMatrixKind : int32_t {
	MATRIX_STD  = 0,
	MATRIX_SYM  = 1,
	MATRIX_BLK  = 2,
	MATRIX_IDT  = 4,
	MATRIX_DIAG = 5,
	MATRIX_SPS  = 6,
	MATRIX_ZRO  = 7,
	MATRIX_ONE  = 8,
};

// Flags of the dense re-initialisation cMatrix::init.
enum : uint32_t {
	MATINIT_VIEW      = 0x01, // own only the row array
	MATINIT_BORROW    = 0x02, // own nothing
	MATINIT_TRANSPOSE = 0x04, // the given rows, transposed, into new storage
	MATINIT_RANDOM    = 0x08, // (rand() % 1000) - 500 in every cell
	MATINIT_FILL      = 0x10, // every cell set to the value
};

class cMatrix {
public:
	cMatrix() : N_kind(-1), Ra_data(nullptr), N_row(0), N_col(0) {}
	virtual ~cMatrix() {}

	virtual double** getRowArray() const { return Ra_data; }
	virtual double   sum()   = 0;
	virtual bool     isSym() = 0;
	virtual void     rem()   = 0;
	virtual cMatrix* inv()   = 0;
	// Row (column) sums; *Rp_total, when given, receives the sum of all
	// elements; a factor that is not NaN scales the sums.
	virtual cVector  sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) = 0;
	virtual cVector  sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) = 0;
	virtual void     file(const char* S_name, int N_prec) = 0;
	virtual void     file(const char* S_name, const NameList* Sa_colNames, int N_prec) = 0;
	virtual cMatrix* operator-(double R_c) = 0;
	virtual cMatrix* operator+(double R_c) = 0;
	virtual cMatrix* operator*(double R_c) = 0;
	virtual cVector  operator*(const cVector& X_v) = 0;
	virtual cMatrix& addDiag(double R_c) = 0;
	// Hand-over to R; there is no R support, so every kind refuses it.
	virtual void     setR(void* P_unused) = 0;
	virtual double   tr()   = 0;
	virtual cVector  diag() = 0;
	virtual cMatrix* clone() = 0;
	virtual cMatrix* sqrt()  = 0;
	virtual double   mean()  = 0;
	virtual cVector  eigen(cStdMatrix& M_vecs) = 0;
	virtual cVector  eigen() = 0;
	virtual cMatrix* subset(const char* Ba_mask, char C_flag) = 0;

	int32_t  kind() const { return N_kind; }
	uint32_t row() const { return N_row; }
	uint32_t col() const { return N_col; }
	bool     isSquare() const { return N_row == N_col; }
	bool     nonEmpty() const { return N_row && N_col; }
	// Name formatted printf-style (at most 255 characters), precision 0.
	void     file(const char* S_fmt, ...) __attribute__((format(printf, 2, 3)));
	// 0 "Incorrect dimension", 1 "Incorrect matrix type", else "Invalid error code".
	[[noreturn]] static void raise(int N_code);
	void     __init(double** Ra_rows, uint32_t N_r, uint32_t N_c, bool B_allowNull);
	// Re-initialisation of a dense matrix (see cStdMatrix); other kinds refuse.
	void     init(uint32_t N_flags, uint32_t N_r, uint32_t N_c, double R_val, double** Ra_rows);
	void     init(uint32_t N_r, uint32_t N_c, double** Ra_rows);

protected:
	int32_t  N_kind;
	double** Ra_data;
	uint32_t N_row;
	uint32_t N_col;
};
