// The reports of the symmetric inverses and of the Cholesky factor: the log
// lines, their order, the files "SVD.inv.cor" and "chol.fail.mat" and the
// halts that the analyses give for each status of the linear algebra.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "analyses/solvers.h"
#include "dev/memmgr.h"
#include "frame/option.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_export.h"
#include "linalg/test_inverse_util.h"
#include "test_console.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

typedef std::vector<double> Vec;

// Full-storage rows released on scope exit.
struct cFull {
	double** R;
	uint32_t N;
	cFull(double** Ra, uint32_t n) : R(Ra), N(n) {}
	cFull(uint32_t n, const Vec& Ra) : R(_sseMatrix(n, n)), N(n) {
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) R[i][j] = Ra[i * n + j];
	}
	cFull(const cFull&) = delete;
	~cFull() { deallocMatrix(R, N, true); }
};

// One console line of logPrint, as a console that is no terminal shows it.
std::string consoleLine(const char* S_func, const char* S_text) { return std::string("[") + S_func + "] " + S_text; }

// The OUTPUT line of a matrix written to S_path.
std::string exportLine(const std::string& S_path, uint32_t n) {
	return "[exportMatrix] [OUTPUT] Export matrix [" + S_path + "] [" + std::to_string(n) + " * " + std::to_string(n) +
	       "]\n";
}

const char* S_NOT_INVERTIBLE = "Matrix is not invertible so --ginv is used instead\n";

// Output to a private folder; the option object as loaded, so that the
// checks that --ginv stays off see the load state.
class Solvers : public ::testing::Test {
protected:
	void SetUp() override {
		OPT.resetForTesting();
		S_dir    = makeTestFolder("tessir_solvers");
		ASSERT_FALSE(S_dir.empty());
		S_prefix = S_dir + "/res";
		X_settings.outputPrefix(S_prefix);
		X_settings.gzip(false);
		X_tab = inversion::readTable("pinv_ref.txt");
	}
	void TearDown() override {
		OPT.resetForTesting();
		(void)!system(("rm -rf '" + S_dir + "'").c_str());
	}
	bool        exists(const char* S_name) { return access((S_prefix + "." + S_name).c_str(), F_OK) == 0; }
	std::string read(const char* S_name) {
		std::ifstream     X_in(S_prefix + "." + S_name, std::ios::binary);
		std::stringstream X_ss;
		X_ss << X_in.rdbuf();
		return X_ss.str();
	}
	// The full square of a packed triangle of the reference table.
	double** fullOf(const char* S_key, uint32_t n) {
		cSymMatrix S = inversion::packed(X_tab[S_key], n);
		return sym2full(S.getRowArray(), n);
	}
	std::string                                S_dir, S_prefix;
	cLayerSettingsScope                        X_settings;
	// Standard error, captured by the tests, as a console that is no terminal.
	cConsoleScope                              X_console{stderr, false};
	std::map<std::string, std::vector<double>> X_tab;
};

} // namespace

// --- invertSymmetric and invertSymmetricLower ------------------------------------------

TEST_F(Solvers, InvertibleMatricesAreSilent) {
	// Positive definite, and indefinite but regular: both by elimination.
	cFull Spd(_sseMatrix(4, 4), 4);
	for (uint32_t i = 0; i < 4; i++)
		for (uint32_t j = 0; j < 4; j++) Spd.R[i][j] = inversion::spdCell(i, j, 4);
	cFull Indef(fullOf("indefinite3.mat", 3), 3);
	for (cFull* A : {&Spd, &Indef}) {
		bool B_ginv = true;
		testing::internal::CaptureStderr();
		cFull Ai(invertSymmetric(A->R, A->N, false, &B_ginv), A->N);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		ASSERT_NE(Ai.R, nullptr);
		EXPECT_FALSE(B_ginv);
		double R_err = 0;
		for (uint32_t i = 0; i < A->N; i++)
			for (uint32_t j = 0; j < A->N; j++) {
				double s = 0;
				for (uint32_t k = 0; k < A->N; k++) s += A->R[i][k] * Ai.R[k][j];
				R_err = std::fmax(R_err, std::fabs(s - (i == j ? 1.0 : 0.0)));
			}
		EXPECT_LE(R_err, 1e-13) << A->N;
	}
	EXPECT_FALSE(exists("SVD.inv.cor"));
}

TEST_F(Solvers, SingularMatrixLogsAndWritesItsPseudoInverse) {
	cFull A(fullOf("singular3.mat", 3), 3);
	bool  B_ginv = false;
	testing::internal::CaptureStderr();
	cFull Ai(invertSymmetric(A.R, 3, false, &B_ginv), 3);
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(S_err, consoleLine("symLUdecomp", "This matrix is singular\n") + consoleLine("invSymMat", S_NOT_INVERTIBLE) +
	                     exportLine(S_prefix + ".SVD.inv.cor", 3));
	EXPECT_TRUE(B_ginv);
	cFull W(fullOf("singular3.pinv", 3), 3);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) EXPECT_NEAR(Ai.R[i][j], W.R[i][j], 1e-10);
	// The file is the result, written as every matrix is.
	ASSERT_TRUE(exists("SVD.inv.cor"));
	exportMatrix("expected", Ai.R, 3, 3, nullptr, nullptr, nullptr);
	EXPECT_EQ(read("SVD.inv.cor"), read("expected"));
	// The report is the caller's: the option stays as loaded.
	EXPECT_EQ(OPT.B_ginv, 0);
	EXPECT_FALSE(OPT.getRecord(OPT.findOption("ginv")).B_assigned);
}

TEST_F(Solvers, LowerTriangleFormNamesItselfAndWritesNoFile) {
	cSymMatrix S = inversion::packed(X_tab["singular3.mat"], 3);
	bool       B_ginv = false;
	testing::internal::CaptureStderr();
	cFull       Ai(invertSymmetricLower(S.getRowArray(), 3, false, &B_ginv), 3);
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(S_err, consoleLine("SsymLUdecomp", "This matrix is singular\n") + consoleLine("SinvSymMat", S_NOT_INVERTIBLE));
	EXPECT_TRUE(B_ginv);
	EXPECT_FALSE(exists("SVD.inv.cor"));
}

TEST_F(Solvers, SolveTimeUnderVerbose) {
	X_settings.verbose(true);
	cSymMatrix S = inversion::packed(X_tab["singular3.mat"], 3);
	cFull      A(fullOf("singular3.mat", 3), 3);
	// The lower-triangle form always shows its time, last; the full form
	// only a solve of a second or more.
	testing::internal::CaptureStderr();
	cFull       Li(invertSymmetricLower(S.getRowArray(), 3, false), 3);
	std::string S_lower = testing::internal::GetCapturedStderr();
	std::string S_head  = consoleLine("SsymLUdecomp", "This matrix is singular\n") + consoleLine("SinvSymMat", S_NOT_INVERTIBLE);
	ASSERT_EQ(S_lower.compare(0, S_head.size(), S_head), 0) << S_lower;
	EXPECT_TRUE(::testing::internal::RE::FullMatch(S_lower.substr(S_head.size()),
	                                                "LOG \\[SinvSymMat\\] solve [0-9.e+-]+msec\\.\n"))
	    << S_lower;
	testing::internal::CaptureStderr();
	cFull Ai(invertSymmetric(A.R, 3, false), 3);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), consoleLine("symLUdecomp", "This matrix is singular\n") +
	                                                      consoleLine("invSymMat", S_NOT_INVERTIBLE) +
	                                                      exportLine(S_prefix + ".SVD.inv.cor", 3));
	// Orders 1 and 2 have no solve step to time.
	cSymMatrix T = inversion::spdMatrix(2);
	testing::internal::CaptureStderr();
	cFull Ti(invertSymmetricLower(T.getRowArray(), 2, false), 2);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Solvers, NaNMultiplierIsNotCalledSingular) {
	// A zero leading pivot stops the full form at a NaN multiplier, not at a
	// zero pivot: only the fallback is logged.
	cFull A(3, {0, 1, 0, 1, 0, 0, 0, 0, 2});
	bool  B_ginv = false;
	testing::internal::CaptureStderr();
	cFull Ai(invertSymmetric(A.R, 3, false, &B_ginv), 3);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          consoleLine("invSymMat", S_NOT_INVERTIBLE) + exportLine(S_prefix + ".SVD.inv.cor", 3));
	EXPECT_TRUE(B_ginv);
}

TEST_F(Solvers, SingularOrderOneAndTwoGiveNull) {
	cFull Z1(1, {0}), Z2(2, {1, 2, 2, 4});
	for (cFull* A : {&Z1, &Z2}) {
		bool B_ginv = true;
		testing::internal::CaptureStderr();
		EXPECT_EQ(invertSymmetric(A->R, A->N, false, &B_ginv), nullptr);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), consoleLine("invSymMat", "Matrix is singular\n"));
		EXPECT_FALSE(B_ginv);
	}
	cSymMatrix S = inversion::packed({1, 2, 4}, 2);
	testing::internal::CaptureStderr();
	EXPECT_EQ(invertSymmetricLower(S.getRowArray(), 2, false), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), consoleLine("SinvSymMat", "Matrix is singular\n"));
	EXPECT_FALSE(exists("SVD.inv.cor"));
}

TEST_F(Solvers, FailedPseudoInverseHaltsBeforeWriting) {
	GTEST_FLAG_SET(death_test_style, "fast");
	// A NaN cell: a zero pivot, then a decomposition that never converges.
	cFull A(3, {1, 1, 1, 1, 1, 1, 1, 1, NAN});
	EXPECT_EXIT(invertSymmetric(A.R, 3, false), ::testing::ExitedWithCode(1),
	            "This matrix is singular.*Matrix is not invertible so --ginv is used instead.*"
	            "Generalized inverse with SVD failed");
	EXPECT_FALSE(exists("SVD.inv.cor"));
	cSymMatrix S = inversion::packed({1, 1, 1, 1, 1, NAN}, 3);
	EXPECT_EXIT(invertSymmetricLower(S.getRowArray(), 3, false), ::testing::ExitedWithCode(1),
	            "SinvSymMat.*Generalized inverse with SVD failed");
}

// --- cholOrHalt --------------------------------------------------------------------------

TEST_F(Solvers, CholeskyFactorOrHalt) {
	GTEST_FLAG_SET(death_test_style, "fast");
	cFull A(2, {4, 2, 2, 3});
	cholOrHalt(A.R, 2);
	EXPECT_EQ(A.R[0][0], 2.0);
	EXPECT_EQ(A.R[1][0], 1.0);
	EXPECT_EQ(A.R[0][1], 0.0);
	EXPECT_FALSE(exists("chol.fail.mat"));

	cFull Neg(2, {-1, 0.5, 0.5, 2});
	EXPECT_EXIT(cholOrHalt(Neg.R, 2), ::testing::ExitedWithCode(1), "choldc failed");
	EXPECT_EQ(read("chol.fail.mat"), "-1\t0.5\t\n0.5\t2\t\n") << "the matrix as it stood";
	// A later pivot: the file shows the columns already factored.
	cFull Sing(3, {4, 2, 0, 2, 1, 0, 0, 0, 1});
	EXPECT_EXIT(cholOrHalt(Sing.R, 3), ::testing::ExitedWithCode(1), "choldc failed");
	EXPECT_EQ(read("chol.fail.mat"), "4\t2\t0\t\n1\t1\t0\t\n0\t0\t1\t\n");
}

}  // namespace TESSIR_TEST_FILE
