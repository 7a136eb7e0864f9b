// Helpers of the block-diagonal matrix tests: a table of block sizes, repeat
// counts and symmetric and non-symmetric blocks of small whole numbers, and
// the dense grid a block-diagonal matrix stands for.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "linalg/matrices/blk.h"
#include "test_dense_grid.h"

namespace grid {

struct cBlockShape {
	uint32_t b, r;
	bool     sym;
};

inline std::vector<cBlockShape> blockShapes() {
	std::vector<cBlockShape> Xa;
	for (uint32_t b : {1u, 2u, 5u})
		for (uint32_t r : {1u, 7u})
			for (bool s : {true, false}) Xa.push_back({b, r, s});
	return Xa;
}

inline std::string blockName(const cBlockShape& X) {
	return "b=" + std::to_string(X.b) + " r=" + std::to_string(X.r) + (X.sym ? " symmetric" : " general");
}

// Whole numbers in -5..5 off the diagonal and a diagonal that dominates its
// row, so the block is invertible (positive definite when symmetric).
inline cGrid blockOf(const cBlockShape& X, uint64_t N_seed) {
	std::mt19937_64 X_rng(N_seed);
	cGrid           G(X.b, X.b);
	for (uint32_t i = 0; i < X.b; i++)
		for (uint32_t j = 0; j < X.b; j++) {
			if (X.sym && j > i) continue;
			G.at(i, j) = (double)((int)(X_rng() % 11) - 5) + (i == j ? 6.0 * X.b : 0.0);
			if (X.sym) G.at(j, i) = G.at(i, j);
		}
	// A block with no asymmetry at all would not test the general case.
	if (!X.sym && X.b > 1) G.at(0, 1) = G.at(1, 0) + 3.0;
	return G;
}

// The n x n matrix the block stands for, cell by cell.
inline cGrid denseOf(const cGrid& X_block, uint32_t r) {
	uint32_t b = X_block.r, n = b * r;
	cGrid    G(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) G.at(i, j) = i / b == j / b ? X_block.at(i % b, j % b) : 0.0;
	return G;
}

inline cGrid denseOf(const cBlkMatrix& B) {
	return denseOf(ofRows(B.getRowArray(), B.blockSize(), B.blockSize()), B.repeat());
}

inline cBlkMatrix blkOf(const cGrid& X_block, uint32_t r, bool B_sym) {
	cStdMatrix M = toStd(X_block);
	return cBlkMatrix(M.getRowArray(), X_block.r, r, B_sym);
}

inline cGrid wholeGrid(uint32_t r, uint32_t c, uint64_t N_seed) {
	std::mt19937_64 X_rng(N_seed);
	cGrid           G(r, c);
	for (double& x : G.a) x = (double)((int)(X_rng() % 9) - 4);
	return G;
}

inline Vec wholeVec(uint32_t n, uint64_t N_seed) { return wholeGrid(1, n, N_seed).a; }

// The columns of a collapsed M (one per block copy) spread over the copy.
inline cGrid spread(const cGrid& M, uint32_t b) {
	cGrid G(M.r, M.c * b);
	for (uint32_t i = 0; i < G.r; i++)
		for (uint32_t j = 0; j < G.c; j++) G.at(i, j) = M.at(i, j / b);
	return G;
}

} // namespace grid
