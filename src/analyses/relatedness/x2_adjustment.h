// The X-chromosome family adjustment (--x2) of a relatedness matrix, empirical
// or loaded from a file, by the pedigree's X-linked and autosomal kinship.
#pragma once
#include <cstdint>
#include <vector>

class cIO;

// The --x2 adjustment of a relatedness matrix over the dataset's samples (row
// of each sample in Na_rowOf, -1 for none): each entry within a family is
// multiplied by x2Coefficient (pedigree_kinship.h), every entry between
// families (and of a family's unrelated pairs) becomes 0.
void applyX2Adjustment(double** R, const cIO* X_io, const std::vector<int32_t>& Na_rowOf);
