// Developer self-tests of start-up: timings and cross-checks of the matrix
// kernels and a few services (an FTP download, the expression evaluator,
// float conversions, home-directory expansion, the TES writer, the comma
// splitter).  Each runs under its own switch, which no option sets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SelfTestSettings {
	bool B_matrix         = false; // test_matrix
	bool B_matrixFunction = false; // test_matrix_function
	bool B_matrixClass    = false; // test_matrix_class
	bool B_function       = false; // test_function
};
void                    setSelfTestSettings(const SelfTestSettings& X_settings);
const SelfTestSettings& selfTestSettings();

// Runs the selected self-tests in the order test_matrix, test_matrix_function,
// test_matrix_class, test_function; returns 0.
int runSelfTests();

// The orders test_matrix works on: the dense and 0/1 matrices sent through
// the sparse kind, and the sizes of the per-size comparison.
struct MatrixTestSizes {
	uint32_t              N_sparse = 1000;
	std::vector<uint32_t> Na_size  = {1000, 2000, 3000, 4000, 5000};
};
// N_rep 1 runs the detailed comparison at each size; a larger count times
// N_rep rounds of the six products instead.  The files of each size are
// named by the output prefix, "_" and the size; the prefix is restored at
// the end.
void test_matrix(const MatrixTestSizes& X_sizes = MatrixTestSizes(), uint32_t N_rep = 1);
// Logs the t probability at 2 with 1 degree of freedom, then halts.
void test_matrix_function();
// Halts: the test needs R.
void test_matrix_class();
void test_function();

// The steps of test_function, in its order.
// An FTP download into a temporary folder removed afterwards; logged as
// skipped without a configured server.
void selfTestDownload();
// Logs the rendered value of "3 != 3".
void selfTestEvaluator();
// The sizes of the conversion steps.
const std::vector<size_t>& selfTestConversionSizes();
void selfTestByteToFloat(const std::vector<size_t>& Na_size);
// Halts "Validation failed at size [%d]" when the element-wise and the
// packed conversion of doubles to floats disagree.
void selfTestDoubleToFloat(const std::vector<size_t>& Na_size);
void selfTestHomeExpansion();
void selfTestTwoAccumulators();
// Writes the output prefix + ".hoho": an ICOR chunk with an MTRX chunk of a
// 100 x 100 random matrix under it.
void selfTestTesWriter();
// Halts "loadStringValues() failed" when F_split does not split "a,b,c,d,e"
// into its five pieces.
typedef char** (*StringSplitter)(const char* S_text, int& N_count);
void selfTestSplitter(StringSplitter F_split);
