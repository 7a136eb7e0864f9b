// A symmetric n x n matrix that is block-diagonal by family, as the pedigree
// relatedness is: each family's block is kept dense over its members, every
// sample of no family keeps its diagonal cell alone (1 for an unrelated
// founder), and every cell between families is 0.  Its storage is the sum of
// the squared family sizes plus n, instead of n^2.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class FamilyBlockMatrix {
public:
	// One family: its members' positions (ascending) and their k x k cells,
	// both halves, row a belonging to member a.
	struct Block {
		std::vector<uint32_t> Na_member;
		std::vector<double>   Ra_cell;
		uint32_t size() const { return (uint32_t)Na_member.size(); }
		double&  at(uint32_t a, uint32_t b) { return Ra_cell[(size_t)a * Na_member.size() + b]; }
		double   at(uint32_t a, uint32_t b) const { return Ra_cell[(size_t)a * Na_member.size() + b]; }
	};

	FamilyBlockMatrix() {}
	// The diagonal matrix of the given cells, no family yet.
	explicit FamilyBlockMatrix(std::vector<double> Ra_diagonal);

	// A new family over the members (ascending positions that no other family
	// holds, at least one): its cells start as the diagonal's on the diagonal
	// and 0 elsewhere.  Returns the family's index.  False members (out of
	// order, out of range or taken) leave the matrix as it was and return -1.
	int32_t addBlock(const std::vector<uint32_t>& Na_member);

	uint32_t                  order() const { return (uint32_t)Ra_single.size(); }
	const std::vector<Block>& blocks() const { return Xa_block; }
	Block&                    block(uint32_t b) { return Xa_block[b]; }
	// The family of sample i, -1 for a sample of none.
	int32_t                   blockOf(uint32_t i) const { return Na_blockOf[i]; }
	// The position of sample i within its family (0 for a sample of none).
	uint32_t                  positionOf(uint32_t i) const { return Na_position[i]; }
	// Cell (i, j): inside a family its block's cell, else the diagonal cell
	// for i = j and 0.
	double cell(uint32_t i, uint32_t j) const;
	// The largest |cell (i, i)|; 0 for an empty matrix.
	double largestDiagonal() const;
	// The number of cells inside the families and on the diagonal of the
	// other samples: every cell that may be non-zero.
	size_t storedCells() const;

	// The matrix of the samples Na_keep (distinct positions, any order) in
	// that order: a family keeps its kept members, in their new order, and
	// disappears when none is kept.
	FamilyBlockMatrix subset(const std::vector<uint32_t>& Na_keep) const;
	// The whole matrix as n new dense rows (aligned, both halves; freed with
	// deallocMatrix(rows, n, true)).
	double** denseRows() const;

private:
	std::vector<Block>    Xa_block;
	std::vector<double>   Ra_single;   // cell (i, i) of a sample of no family
	std::vector<int32_t>  Na_blockOf;  // family of each sample, -1 for none
	std::vector<uint32_t> Na_position; // position of each sample within its family
};
