// Matrices and vectors as plain text tables: the output prefix, a dot and the
// given name, plain or gzip-compressed by --gz.  Every cell is followed by a
// tab ("%g\t", "%.<p>e\t" with a precision p above 0, or every digit with
// EXPORT_EVERY_DIGIT), so every line ends with a tab before its line end.  Structural cells of the diagonal,
// identity, block and constant kinds are written as "0 " / "1 " / "%g ".
// A header line of column names, when given, has no cell above the row-name
// column.  A missing-value code, when given, turns equal cells into "NA\t".
// Name lists are read for their first cols (or n) entries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "linalg/family_blocks.h"

typedef std::vector<std::string> NameList;

// The precision that writes every digit a value needs ("%.17g"), so that the
// file reads back to the values written.
const int EXPORT_EVERY_DIGIT = -1;

void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col);
void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames);
// With Rp_missing, the cells equal to *Rp_missing (every not-a-number cell
// when it is not a number) are written "NA".
void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames,
                  const NameList* Sa_rowNames, const double* Rp_missing);
void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames,
                  const NameList* Sa_rowNames, int N_prec, const double* Rp_missing);
// At precision N_prec, the text S_trailer (whole lines) after the rows.
void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col, int N_prec,
                  const std::string& S_trailer);
void exportMatrix(const char* S_name, float** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames,
                  const NameList* Sa_rowNames, int N_prec, const double* Rp_missing);
// Genotype codes: "%d\t" per cell, "NA\t" for -9.
void exportMatrix(const char* S_name, signed char** M, uint32_t N_row, uint32_t N_col);

// The full square of a lower triangle.
void exportSymMat(const char* S_name, double** S, uint32_t N_sz, const NameList* Sa_colNames = nullptr, int N_prec = 0);
// The full square of a matrix kept as family blocks, as exportSymMat writes
// the same cells (the same log line), from the stored cells alone.
void exportSymMat(const char* S_name, const FamilyBlockMatrix& X_S, const NameList* Sa_colNames = nullptr,
                  int N_prec = 0);
// Compressed rows: Na_rowEnd[i] is the cumulative end offset of row i in
// Ra_val / Na_colIdx; column indices ascend within a row.
void exportSpsMat(const char* S_name, const double* Ra_val, uint32_t N_row, uint32_t N_col, const uint32_t* Na_rowEnd,
                  const uint32_t* Na_colIdx, const NameList* Sa_colNames = nullptr, int N_prec = 0);
// The (b*r) x (b*r) block-diagonal square of one b x b block.
void exportBlkMat(const char* S_name, double** Ra_block, uint32_t N_bs, uint32_t N_rep, int N_prec = 0);
void exportBlkMat(const char* S_name, double** Ra_block, uint32_t N_bs, uint32_t N_rep, const NameList* Sa_colNames,
                  int N_prec);
// Ra_diag holds the n diagonal values.
void exportDiagMat(const char* S_name, const double* Ra_diag, uint32_t N_sz, int N_prec = 0);
void exportDiagMat(const char* S_name, const double* Ra_diag, uint32_t N_sz, const NameList* Sa_colNames, int N_prec);
void exportIdtMat(const char* S_name, uint32_t N_sz, const NameList* Sa_colNames = nullptr);
void exportValMat(double R_val, const char* S_name, uint32_t N_sz, const NameList* Sa_colNames = nullptr);

void exportVector(const char* S_name, const double* Ra_v, uint32_t N_sz, int N_prec = 0);
// The same with the text S_trailer (whole lines) after the vector's line.
void exportVector(const char* S_name, const double* Ra_v, uint32_t N_sz, int N_prec, const std::string& S_trailer);
void exportVector(const char* S_name, const std::vector<int32_t>& Na_v, uint32_t N_sz);
void exportVector(const char* S_name, const NameList& Sa_v, uint32_t N_sz);
void exportUnitVector(const char* S_name, uint32_t N_sz);
void exportValVector(const char* S_name, double R_val, uint32_t N_sz, int N_prec = 0);
