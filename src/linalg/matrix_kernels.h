// Kernels on raw row-pointer matrices: cell-by-cell arithmetic, conversions
// and reductions; symmetric (lower-triangle) products; two-operand products;
// triple products, quadratic forms and traces; zero-filled allocation and
// transposition.
//
// Storage: a dense matrix is an array of row pointers, each row a 16-byte
// aligned block of doubles (dev/memmgr).  A symmetric matrix of order n keeps
// its lower triangle: row i holds the i+1 cells of columns 0..i.  Sizes travel
// beside the arrays as unsigned 32-bit counts.
//
// Letters in the names: M dense, S lower triangle, D diagonal (its vector),
// B block-diagonal, V vector, C constant; a add, s subtract, p product, t
// after an operand its transpose; sym_ a lower-triangle result.
//
// Summation order: every dot product keeps two lane sums over the even-length
// prefix (even and odd positions), adds the lanes and then the odd last term;
// every accumulating (axpy-order) product adds the scaled rows in index order
// onto a zero-filled result.  Results are reproducible only in that order.
//
// Factors: the cell-by-cell kernels scale by f unless f is exactly 0 (a NaN
// factor scales).  A column count of N_SQUARE (-1) means "same as rows".
// Results are new storage owned by the caller: matrices are released with
// deallocMatrix(rows, rowCount, true), aligned vectors with free(), and the
// mean arrays documented as new[] with delete[].
#pragma once
#include <cstdint>

const uint32_t N_SQUARE = 0xFFFFFFFFu;

// --- zero-filled allocation and transposition -------------------------------
double** _sseEmptyMatrix(uint32_t N_row, uint32_t N_col);
double** _sseEmptySymMat(uint32_t N_sz);
double** transpose(double** Ra_mat, uint32_t N_row, uint32_t N_col);
void     transposeSelf(double** Ra_mat, uint32_t N_row, uint32_t N_col);

// --- cell by cell and conversions -------------------------------------------
void     sseMaC(double** A, uint32_t r, uint32_t k, double c, double** dest = nullptr, uint32_t row0 = 0,
                uint32_t col0 = 0);
void     sseMaM(double** A, double** B, double** C, uint32_t r, uint32_t k = N_SQUARE, double f = 0.0);
void     sseMsM(double** A, double** B, double** C, uint32_t r, uint32_t k = N_SQUARE, double f = 0.0);
void     sseMsMplain(double** A, double** B, double** C, uint32_t r, uint32_t k = N_SQUARE);
// Offset forms: cell (i, j) goes to (row0+i, col0+j) of C; when C is A the
// destination cell is the left operand.  Offsets need not keep 16-byte pairs.
void     sseMaMoff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r,
                   uint32_t k = N_SQUARE, double f = 0.0);
void     sseMsMoff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r,
                   uint32_t k = N_SQUARE);
void     sseMsMfoff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r,
                    uint32_t k = N_SQUARE, double f = 0.0);
void     sseMsMsqOff(double** A, double** B, double** C, uint32_t row0, uint32_t col0, uint32_t r,
                     uint32_t k = N_SQUARE);
void     sseMsMsq(double** A, double** B, double** C, uint32_t r, uint32_t k = N_SQUARE);
void     sseMsVsq(double** A, const double* v, double** C, uint32_t r, uint32_t k = N_SQUARE);
void     sseMp1p(double** A, double** C, uint32_t r, uint32_t k = N_SQUARE);
void     sseMsC(double** A, double c, double** C, uint32_t r, uint32_t k = N_SQUARE);
void     sseMpC(double** A, double c, double** C, uint32_t r, uint32_t k = N_SQUARE);
void     sseSpC(double** S, double c, double** T, uint32_t n);
void     sseSsS(double** S, double** T, double** R, uint32_t n, double f = 0.0);
void     sseSsM(double** S, double** M, double** R, uint32_t n, uint32_t k = N_SQUARE, double f = 0.0);
void     sseMaS(double** A, double** S, double** C, uint32_t n);
void     sseMsS(double** A, double** S, double** C, uint32_t n);
double** sseMsq(double** A, uint32_t r, uint32_t k = N_SQUARE);
double** sseSsq(double** S, uint32_t n);
double** sym2full(double** S, uint32_t n);
void     sseSfill(double** S, uint32_t n, double x);
void     sseMzero(double** A, uint32_t r, uint32_t k = N_SQUARE);
// out[i] = c - x[i] (c NaN: -x[i]); out null works in place.
void     sseScalarMinus(double* x, uint32_t m, double* out, double c);
// out[i] = -(x[i]) * c; out null works in place.
void     sseNegScale(double c, double* x, uint32_t m, double* out);

// --- reductions (vectors are new aligned arrays; total optional) -------------
double  sseMsum(double** A, uint32_t k, uint32_t r = N_SQUARE); // columns first
double  sseSsum(double** S, uint32_t n);
double  sseSss(double** S, uint32_t n);
double* sseMsumR(double** A, uint32_t r, uint32_t k = N_SQUARE, double* total = nullptr);
double* sseMssR(double** A, uint32_t r, uint32_t k = N_SQUARE, double* total = nullptr);
double* sseMmeanR(double** A, uint32_t r, uint32_t k = N_SQUARE);
double* sseMmeanRavail(double** A, uint32_t r, uint32_t k = N_SQUARE);
double* sseMsumC(double** A, uint32_t r, uint32_t k, double* total = nullptr);
double* sseMmeanCavail(double** A, uint32_t r, uint32_t k = N_SQUARE);
// Column sums of the absolute values of the cells.
double* sseMasumC(double** A, uint32_t r, uint32_t k, double* total = nullptr);
double* sseSsumR(double** S, uint32_t n, double* total = nullptr);
double* sseSmeanR(double** S, uint32_t n);
double  sseBsum(double** block, uint32_t bs, uint32_t repeat);
double* sseBsumR(double** block, uint32_t bs, uint32_t n, double* total = nullptr);
double* sseBsumC(double** block, uint32_t bs, uint32_t n, double* total = nullptr);

// --- symmetric-matrix kernels --------------------------------------------
// Full row i (n cells) of the symmetric matrix into Ra_row: the stored row,
// then column i below it.
void     sseSymRow(double** S, uint32_t n, uint32_t i, double* Ra_row);
// S*v for the full symmetric S of its triangle.  The mask holds n 8-byte
// lanes, all bits set (kept) or clear (left out); out, when given, is zeroed
// and returned, else a new aligned array is returned.
double*  sseVpS(const double* v, uint32_t nv, double** S, uint32_t n, const double* mask, double* out);
double*  sseVpS(const double* v, uint32_t n, double** S, const double* mask = nullptr);
// The first k columns of the full symmetric S times v[0..k): every one of
// the n cells of out (zeroed first; a new aligned array when out is null)
// receives sum_{j<k} S(i, j) v[j].  k above n halts.
double*  sseVpS(const double* v, double** S, uint32_t n, uint32_t k, double* out);
double** sseSsubsetRect(double** S, uint32_t n, const char* mask, char key, uint32_t m);
double** sseSpS(double** S, uint32_t n, double** T, uint32_t m); // dense n x n
double** sseSpS(double** S, uint32_t n);                         // triangle of S*S
double** sseMpS(double** M, uint32_t r, uint32_t c, double** S, uint32_t n);
double** sseSpM(double** S, uint32_t n, double** M, uint32_t r, uint32_t c);
double** sseSpMt(double** S, uint32_t n, double** M, uint32_t r, uint32_t c);
double** sym_sseMS(double** M, uint32_t r, uint32_t c, double** S, uint32_t n);
double** sym_sseMSMt(double** M, uint32_t r, uint32_t c, double** S, uint32_t n);
double** sseSSS(double** S, uint32_t n, double** T, uint32_t m);
// Row i of S*T (dense, n cells) into Ra_out, with Ra_work a scratch array of
// n aligned doubles; shared by sseSpS and its threaded form so both give the
// same bits.
void     _sseSpSrow(double** S, uint32_t n, double** T, uint32_t i, double* Ra_work, double* Ra_out);

// --- two-operand products ---------------------------------------------------
// Optional means: aligned vector (free) for sseMpM and sseVpM; new[] array
// (delete[]) for sseMpMt, sym_sseMpMt and multMpMt.
double** sseMpM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB,
                double** Rp_means = nullptr);
double** sseMtM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
double** sym_sseMtMself(double** A, uint32_t rA, uint32_t cA, double f = 0.0);
double** sym_sseMtM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
double** sseMtS(double** A, uint32_t rA, uint32_t cA, double** S, uint32_t n);
double*  sseVpM(const double* v, uint32_t nv, double** A, uint32_t rA, uint32_t cA, double** Rp_mean = nullptr);
double** sym_sseMpM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
double** sseMpMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB,
                 double** Rp_means = nullptr);
double** sseMMt(double** A, uint32_t rA, uint32_t cA);
double** sym_sseMpMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB,
                     double** Rp_means = nullptr);
void     multMpM(double** A, uint32_t rEndA, uint32_t cEndA, uint32_t r0A, uint32_t c0A, double** B, uint32_t rEndB,
                 uint32_t cEndB, uint32_t r0B, uint32_t c0B, double** C, uint32_t rC, uint32_t cC, uint32_t r0C,
                 uint32_t c0C);
void     multMpMt(double** A, uint32_t rEndA, uint32_t cEndA, uint32_t r0A, uint32_t c0A, double** B, uint32_t rEndB,
                  uint32_t cEndB, uint32_t r0B, uint32_t c0B, double** C, uint32_t rC, uint32_t cC, uint32_t r0C,
                  uint32_t c0C, double** Rp_means = nullptr);
double** multMpMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB,
                  double** Rp_means = nullptr);
double** multMS(double** A, uint32_t rA, uint32_t cA, double** S, uint32_t n);
double** multSMt(double** S, uint32_t n, double** A, uint32_t rA, uint32_t cA);
double** sseMpD(double** A, uint32_t rA, uint32_t cA, const double* d);
double** sseSpD(double** S, uint32_t n, const double* d);
double** sym_sseSDS(double** S, uint32_t n, const double* d);
double** sym_sseStS(double** L, uint32_t n);
double** krnkSS(double** S, uint32_t n, double** T, uint32_t m);
// S (x) I(m) as a new triangle of order n m: S(i, j) at (i m + a, j m + a).
double** krnkSI(double** S, uint32_t n, uint32_t m);
// Block-diagonal operand: one bs x bs block repeated `repeat` times along
// the diagonal (order n = bs * repeat).  The other operand is either full
// (n rows or columns) or collapsed to one row or column per block copy
// (`repeat` of them), standing for that value repeated over the copy.
double** sseMpB(double** A, uint32_t rA, uint32_t cA, double** block, uint32_t bs, uint32_t repeat);
double** sseMpBt(double** A, uint32_t rA, uint32_t cA, double** block, uint32_t bs, uint32_t repeat);
double** sseSpB(double** S, uint32_t n, double** block, uint32_t bs, uint32_t repeat);
double** sseBpM(double** block, uint32_t bs, uint32_t repeat, double** A, uint32_t rA, uint32_t cA);
double** sseBpMt(double** block, uint32_t bs, uint32_t repeat, double** A, uint32_t rA, uint32_t cA);
// Row-range helpers shared with the threaded products, so that every thread
// count gives the same bits: rows [i0, i1) of R += A*B (R zero-filled), of
// R = A*B' (n inner cells), and of A*A' with the upper cells mirrored.
void     _sseMpMrows(double** A, uint32_t cA, double** B, uint32_t cB, double** R, uint32_t i0, uint32_t i1);
void     _sseMpMtRows(double** A, double** B, uint32_t rB, uint32_t n, double** R, uint32_t i0, uint32_t i1);
void     _sseMMtRows(double** A, uint32_t n, double** R, uint32_t i0, uint32_t i1);

// --- triple products, quadratic forms and traces -----------------------------
double** sseMSM(double** A, uint32_t rA, uint32_t cA, double** S, uint32_t n, double** C, uint32_t rC, uint32_t cC);
double** sseMDM(double** A, uint32_t rA, uint32_t cA, const double* d, double** B, uint32_t rB, uint32_t cB);
double** sseMSMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C,
                 uint32_t rC, uint32_t cC);
double** sseMMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C, uint32_t rC,
                uint32_t cC);
double** sseMMMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
double** sseMDMt(double** A, uint32_t rA, uint32_t cA, const double* d, double** C, uint32_t rC, uint32_t cC);
double** sseMDMt(double** A, uint32_t rA, uint32_t cA, const double* d);
double** multMtM(double** A, uint32_t rA, uint32_t cA);
double** multMMt(double** A, uint32_t rA, uint32_t cA); // rows from new[]
double*  multMpV(double** A, uint32_t rA, uint32_t cA, const double* v);
double   multVpMpV(const double* v, double** M, uint32_t n, const double* w = nullptr);
double   sseVpMpV(const double* v, double** M, uint32_t n, const double* w = nullptr, const double* mask = nullptr);
double   sseDotMask(const double* mask, const double* y, uint32_t n, const double* z = nullptr);
double   sseDotAvail(const double* x, uint32_t n, const double* y = nullptr);
double   quadFormS(const double* x, double** S, uint32_t n, const double* y = nullptr, const double* mask = nullptr);
double   trM(double** M, uint32_t n);
double   trMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
double   trSS(double** S, uint32_t n, double** T);
double** diagMatrix(const double* x, uint32_t n);

// --- compressed-row sparse products, distances and Frobenius sums ---------
// A sparse P (pRows x pCols) is given by its nnz values, the cumulative row
// ends (row i holds positions rowEnd[i-1], 0 for row 0, up to rowEnd[i]) and
// one column index per value; the structure must be valid (cSpsMatrix checks
// it when it is set).  Results are new zero-filled dense matrices: A P,
// A P' and A' P; a size mismatch halts before any allocation.
double** multMP(double** A, uint32_t rA, uint32_t cA, const double* val, uint32_t pRows, uint32_t pCols,
                const uint32_t* rowEnd, const uint32_t* colIdx);
double** multMPt(double** A, uint32_t rA, uint32_t cA, const double* val, uint32_t pRows, uint32_t pCols,
                 const uint32_t* rowEnd, const uint32_t* colIdx);
double** multMtP(double** A, uint32_t rA, uint32_t cA, const double* val, uint32_t pRows, uint32_t pCols,
                 const uint32_t* rowEnd, const uint32_t* colIdx);
// x' P y for a square P of order n (y null: y = x); with a lane mask the
// rows and cells whose lane is clear are left out.
double   quadFormP(const double* x, uint32_t n, const double* val, uint32_t pCols, const uint32_t* rowEnd,
                   const uint32_t* colIdx, const double* y = nullptr, const double* mask = nullptr);
// R = L diag(D) L', both triangles written; L dense n x n, zeros above the
// diagonal.
void     sseLDLt(double** L, uint32_t n, const double* D, double** R);
// New aligned copy of row i of the c-column A without column j (c - 1
// cells), or of the whole row when j is -1.  Indices are not checked.
double*  sseRowExcept(double** A, uint32_t c, uint32_t i, int j);
double   distSq(const double* x, const double* y, uint32_t n);
// Sums of squares of a dense matrix and of the full symmetric matrix of a
// triangle, accumulated in extended precision.
double   frobeniusM(double** A, uint32_t r, uint32_t c);
double   frobeniusS(double** S, uint32_t n);
// Sums of squared differences over the full squares, in extended precision;
// a size mismatch halts with "Dimension mismatch [r*c] and [rB*cB]".
long double compMMfrobenius(double** A, uint32_t r, uint32_t c, double** B, uint32_t rB, uint32_t cB);
long double compSMfrobenius(double** S, uint32_t n, double** B, uint32_t rB, uint32_t cB);
long double compSSfrobenius(double** S, uint32_t n, double** T, uint32_t m);
