// Matrix products whose result rows are spread over the worker pool, their
// single-thread plain forms, and two small helpers.
//
// The SSE2 forms compute every row with the same routine as the single-thread
// kernels (sseMpM, sseSpS, sseMpMt), so the result is bit-identical for every
// thread count.  Results of the SSE2 forms and of mult3MatrixSSE* are
// zero-filled aligned matrices (deallocMatrix(..., true)); the plain forms
// multThrRowMM, multMMM, multMM, multMMt, _mult2Matrix and _mult3Matrix return
// rows from new[] (deallocMatrix(..., false)).  Without a pool (or, for
// sseThrRowMM/sseThrRowSS, with a pool of one thread) the products run on the
// calling thread with the same row routines.
//
// The rows are spread with parallelRanges, one contiguous range per pool
// thread.  One pool run is under way at a time: a threaded product started
// from inside a pool job halts.
#pragma once
#include <cstddef>
#include <cstdint>

// A*B over the pool; single-thread sseMpM with a pool of one thread (or none).
double** sseThrRowMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
// S*T of two lower triangles as a dense n x n matrix; sseSpS with a pool of
// one thread (or none).
double** sseThrRowSS(double** S, uint32_t n, double** T, uint32_t m);
// A*B' (A*A' when B is null), rA x rB.
double** sseThrRowMMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
// Plain A*B, one row per item.
double** multThrRowMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
// A*B*C; with B_export the operands go to "ma1".."ma3" and the result to "maR".
double** multMMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C, uint32_t rC,
                 uint32_t cC, int B_export = 0);
double** mult3MatrixSSE(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C,
                        uint32_t rC, uint32_t cC, int B_export = 0);
double** mult3MatrixSSE2(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C,
                         uint32_t rC, uint32_t cC);
// Plain single-thread products.
double** multMM(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
double** multMMt(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
double** _mult2Matrix(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB);
double** _mult3Matrix(double** A, uint32_t rA, uint32_t cA, double** B, uint32_t rB, uint32_t cB, double** C,
                      uint32_t rC, uint32_t cC);
// Logs the smallest and largest cell of M - I (n >= 1).
void     getIdentityError(double** M, uint32_t n);
// Plain dot product; y null means y = x.
double   multVpV(const double* x, uint32_t n, const double* y = nullptr);
