// The block-diagonal matrix of family blocks.
#include "linalg/family_blocks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "linalg/matrix_kernels.h"

// Stores a family-block symmetric matrix as dense blocks plus one diagonal cell per sample, with
// Na_blockOf and Na_position leading from a sample to its block cell without a search. Samples
// start outside any family, and addBlock moves them into one. Both index vectors take their length
// from Ra_single, which the class declares before them, so it is already filled when they are
// built. cell, subset and denseRows read through these indexes.
FamilyBlockMatrix::FamilyBlockMatrix(std::vector<double> Ra_diagonal)
    : Ra_single(std::move(Ra_diagonal)), Na_blockOf(Ra_single.size(), -1), Na_position(Ra_single.size(), 0) {}

int32_t FamilyBlockMatrix::addBlock(const std::vector<uint32_t>& Na_member) {
	if (Na_member.empty()) return -1;
	for (size_t a = 0; a < Na_member.size(); a++) {
		uint32_t i = Na_member[a];
		// Checked for every member before anything is written, so a refusal changes nothing. The
		// strict order also refuses duplicates: {2, 5, 5} fails at its third entry.
		if (i >= order() || Na_blockOf[i] >= 0 || (a && Na_member[a - 1] >= i)) return -1;
	}
	const int32_t b = (int32_t)Xa_block.size();
	Block         X;
	X.Na_member = Na_member;
	X.Ra_cell.assign(Na_member.size() * Na_member.size(), 0.0);
	for (uint32_t a = 0; a < X.size(); a++) {
		// From here cell reads this diagonal from the block; later changes made through block()
		// don't reach Ra_single.
		X.at(a, a)                = Ra_single[Na_member[a]];
		Na_blockOf[Na_member[a]]  = b;
		Na_position[Na_member[a]] = a;
	}
	Xa_block.push_back(std::move(X));
	return b;
}

double FamilyBlockMatrix::cell(uint32_t i, uint32_t j) const {
	int32_t b = Na_blockOf[i];
	// Without b >= 0, two samples of no family would match on -1 and index Xa_block with it.
	if (b >= 0 && b == Na_blockOf[j]) return Xa_block[b].at(Na_position[i], Na_position[j]);
	return i == j ? Ra_single[i] : 0.0;
}

double FamilyBlockMatrix::largestDiagonal() const {
	double R_max = 0.0;
	for (uint32_t i = 0; i < order(); i++) R_max = std::max(R_max, std::fabs(cell(i, i)));
	return R_max;
}

size_t FamilyBlockMatrix::storedCells() const {
	size_t N = 0;
	for (const Block& X : Xa_block) N += X.Ra_cell.size();
	for (int32_t b : Na_blockOf) N += b < 0;
	return N;
}

FamilyBlockMatrix FamilyBlockMatrix::subset(const std::vector<uint32_t>& Na_keep) const {
	std::vector<double> Ra_diag(Na_keep.size());
	for (size_t a = 0; a < Na_keep.size(); a++) Ra_diag[a] = cell(Na_keep[a], Na_keep[a]);
	FamilyBlockMatrix X(std::move(Ra_diag));
	// The kept members of each family in their new order, which ascends.
	std::vector<int32_t>               Na_newBlock(Xa_block.size(), -1);
	std::vector<std::vector<uint32_t>> Na_members, Na_old;
	for (uint32_t a = 0; a < (uint32_t)Na_keep.size(); a++) {
		int32_t b = Na_blockOf[Na_keep[a]];
		if (b < 0) continue;
		if (Na_newBlock[b] < 0) {
			Na_newBlock[b] = (int32_t)Na_members.size();
			Na_members.emplace_back();
			Na_old.emplace_back();
		}
		// Pushing the new position a, not the old one, gives addBlock the ascending list it
		// demands: keeping {7, 2} of one family gives members {0, 1} and old positions {7, 2}.
		Na_members[Na_newBlock[b]].push_back(a);
		Na_old[Na_newBlock[b]].push_back(Na_keep[a]);
	}
	for (size_t c = 0; c < Na_members.size(); c++) {
		// Y is valid only until the next addBlock, which may move the blocks.
		Block& Y = X.block((uint32_t)X.addBlock(Na_members[c]));
		for (uint32_t p = 0; p < Y.size(); p++)
			for (uint32_t q = 0; q < Y.size(); q++) Y.at(p, q) = cell(Na_old[c][p], Na_old[c][q]);
	}
	return X;
}

double** FamilyBlockMatrix::denseRows() const {
	const uint32_t n = order();
	double**       R = _sseEmptyMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		if (Na_blockOf[i] < 0) R[i][i] = Ra_single[i];
	for (const Block& X : Xa_block)
		for (uint32_t a = 0; a < X.size(); a++)
			for (uint32_t b = 0; b < X.size(); b++) R[X.Na_member[a]][X.Na_member[b]] = X.at(a, b);
	return R;
}
