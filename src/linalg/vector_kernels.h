// Array kernels: element-by-element arithmetic, fills, reductions and outer
// products over 16-byte-aligned arrays of doubles, two doubles per SSE2
// instruction.
//
// Shared rules:
//  - every array is 16-byte aligned (dev/memmgr); pairs move with aligned loads;
//  - the even part of a count runs in pairs, the odd last element alone with
//    the same formula;
//  - an optional factor is absent when it is NaN (R_NOFACTOR);
//  - an optional output pointer, when null, makes the kernel work in place on
//    its first array;
//  - reductions keep two lane sums (elements 0,2,4,... and 1,3,5,...), add the
//    lanes, then add the odd last term.  Results depend on that order.
// Nothing here checks sizes or pointers; arrays made here belong to the caller.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The "no factor" / "no constant" value of the optional arguments.
const double R_NOFACTOR = std::numeric_limits<double>::quiet_NaN();

// A mask lane (8 bytes, all bits set or clear) is kept when any bit is set;
// read bitwise, since a kept lane is a NaN.
inline bool sseLaneKept(const double* Ra_mask, uint32_t i) {
	uint64_t N_bits;
	memcpy(&N_bits, Ra_mask + i, sizeof(N_bits));
	return N_bits != 0;
}

// --- element by element, into an output ---------------------------------
void sseScaleTo(const double* Ra_src, double* Ra_dst, uint32_t N_sz, double R_x);
void sseAddTo(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz);
void sseSubTo(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz);
void sseMulTo(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz);
void sseAddVec(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz, double R_f = R_NOFACTOR);
void sseSubVec(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz, double R_f = R_NOFACTOR);
void sseMulVec(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz, double R_f = R_NOFACTOR);
void sseDivVec(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz, double R_f = R_NOFACTOR);
void sseAbsAddVec(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz, double R_f = R_NOFACTOR);
void sseAbsDivVec(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz);
void sseSubScaledVec(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz, double R_x);
void sseMulSqrtVec(const double* Ra_a, const double* Ra_b, double* Ra_out, uint32_t N_sz);
void sseAddScalar(const double* Ra_src, double R_x, double* Ra_dst, uint32_t N_sz);
void sseCenterScale(const double* Ra_src, double R_c, double* Ra_dst, uint32_t N_sz, double R_f = R_NOFACTOR);
void sseAffine(const double* Ra_src, double R_x, double* Ra_dst, uint32_t N_sz, double R_c = R_NOFACTOR);
void sseScaleSS(const double* Ra_a, double R_x, double* Ra_out, uint32_t N_sz, double* Rp_sumSq = nullptr);
void sseSquare(const double* Ra_src, uint32_t N_sz, double* Ra_dst, double R_f = R_NOFACTOR);
void sseCube(const double* Ra_src, uint32_t N_sz, double* Ra_dst);
void sseP1p(const double* Ra_src, uint32_t N_sz, double* Ra_dst, bool B_squared = false);
// y = a*x + c + y (c NaN: y = a*x + y)
void sseAxpy(const double* Ra_x, double R_a, double* Ra_y, uint32_t N_sz, double R_c = R_NOFACTOR);

// --- element by element, in place when the output is null --------------
void sseSubV(uint32_t N_sz, double* Ra_a, const double* Ra_b, double* Ra_out = nullptr);
void sseSubC(uint32_t N_sz, double* Ra_a, double R_x, double* Ra_out = nullptr);
void sseMulV(uint32_t N_sz, double* Ra_a, const double* Ra_b, double* Ra_out = nullptr);
void sseMulC(uint32_t N_sz, double* Ra_a, double R_x, double* Ra_out = nullptr);
void sseDivV(uint32_t N_sz, double* Ra_a, const double* Ra_b, double* Ra_out = nullptr);
// Pairs are multiplied by 1/x, the odd last element divided by x.
void sseDivC(uint32_t N_sz, double* Ra_a, double R_x, double* Ra_out = nullptr);
void sseSqrt(double* Ra_a, uint32_t N_sz, double* Ra_out = nullptr);
void sseSqrtAbs(double* Ra_a, uint32_t N_sz, double* Ra_out = nullptr);
void sseRecip(double* Ra_a, uint32_t N_sz, double* Ra_out = nullptr);

// --- fills and new arrays ------------------------------------------------
void     sseFill(double* Ra_a, uint32_t N_sz, double R_x);
void     sseZero(double* Ra_a, uint32_t N_sz);
void     sseFillRows(double** Ra_mat, uint32_t N_row, uint32_t N_col, double R_x);
double*  sseTile(const double* Ra_block, uint32_t N_len, uint32_t N_count);
// Ra_values[i] repeated Na_counts[i] times; halts when the written count
// differs from N_total.
double*  vectorRepeat(const double* Ra_values, const std::vector<uint32_t>& Na_counts, uint32_t N_total);
double*  diagOf(double** Ra_mat, uint32_t N_sz);
double*  diagOfRect(double** Ra_mat, uint32_t N_row, uint32_t N_col);
double** outerSelfMatrix(const double* Ra_x, uint32_t N_sz, double R_f = R_NOFACTOR);
double** outerMatrix(const double* Ra_a, uint32_t N_a, const double* Ra_b, uint32_t N_b, double R_f = R_NOFACTOR);
double** outerMatrixSq(const double* Ra_a, uint32_t N_sz, const double* Ra_b, double R_f = R_NOFACTOR);
double** randomMatrix(uint32_t N_row, uint32_t N_col);
double** randomBinaryMatrix(uint32_t N_row, uint32_t N_col, double R_p);

// --- reductions ------------------------------------------------------------
double sseSum(const double* Ra_a, uint32_t N_sz, double* Rp_sumSq = nullptr);
double sseSumAbs(const double* Ra_a, uint32_t N_sz, double* Rp_sumSq = nullptr);
double sseSumSqShift(const double* Ra_a, uint32_t N_sz, double R_c = R_NOFACTOR);
double sseVariance(const double* Ra_a, uint32_t N_sz, double* Rp_mean = nullptr);
double sseSumDiffScalar(const double* Ra_a, double R_c, uint32_t N_sz, bool B_squared = false);
double sseSumAdd(const double* Ra_a, const double* Ra_b, uint32_t N_sz, double R_f = R_NOFACTOR);
double sseSumDiff(const double* Ra_a, const double* Ra_b, uint32_t N_sz, bool B_squared = false,
                  double R_f = R_NOFACTOR);
// Sum of (f*a_i)*b_i; b null means b = a.
double sseDot(const double* Ra_a, uint32_t N_sz, const double* Ra_b = nullptr, double R_f = R_NOFACTOR);
double sseDot3(const double* Ra_a, const double* Ra_b, const double* Ra_c, uint32_t N_sz);
double sseSumLog(const double* Ra_a, uint32_t N_sz);
double sseSumLogAbs(const double* Ra_a, uint32_t N_sz);
double sseProd(const double* Ra_a, uint32_t N_sz);
